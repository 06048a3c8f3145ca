// Measurement files come from anywhere: the loader and the inspector must never
// crash, hang or read past a buffer; they refuse the same files, a file that
// fails the type check or is damaged changes nothing, and a file that loads
// holds no level that is not a number (NaN, infinite). The value-line
// reader's two paths agree on any text and take only whole value lines.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "data/MeasurementFile.h"
#include "data/ResultBuffer.h"
#include "data/ValueParse.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;

struct Quiet : IMessages {
    int32_t MsgBox(const QString& text, int32_t, const QString&) override {
        refused = refused || text.startsWith(QLatin1String("Incorrect File Type!")) ||
                  text.startsWith(QLatin1String("The measurement file is damaged"));
        return kResultOk;
    }
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return path;
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
    QString path;
    bool refused = false;
};

struct Setup {
    Setup() {
        // Reports of refused inputs go to a log nobody reads, not the user's.
        qputenv("XDG_STATE_HOME", QByteArray("/dev/null"));
        state.TempFolder = dir.path();
        state.g_MeasSettings.SetToDefault();
        state.CreateResultBuffers();
        state.g_ResultBuffer[1]->InitBuffer(1, 150);
        messages.path = dir.path() + "/input.txt";
    }
    QTemporaryDir dir;
    cProgramState state;
    Quiet messages;
    ConsoleWaitWindow wait;
};

float LastPK(cResultBuffer& b) {
    const SampleView pk = b.MapPK();
    return pk.empty() ? 0.0f : pk[pk.size() - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup s;
    {
        QFile f(s.messages.path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const MeasurementFileInfo info = InspectMeasurementFile(s.messages.path);
    {
        // The value-line reader's vector and portable paths read any text alike.
        std::vector<float> vec(size + 1), port(size + 1);
        std::size_t vecTaken = 0, portTaken = 0;
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const std::size_t n = ReadCommonValueLines(text, vec.data(), vec.size(), vecTaken);
        if (n != ReadCommonValueLinesPortable(text, port.data(), port.size(), portTaken) ||
            vecTaken != portTaken || std::memcmp(vec.data(), port.data(), n * sizeof(float)) != 0)
            std::abort();
        // And neither takes a line the rule refuses (junk after a number, a
        // NUL byte, a second number), nor reads one otherwise than the rule.
        std::string_view rest = text.substr(0, vecTaken);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t nl = rest.find('\n');
            if (nl == std::string_view::npos) std::abort();
            std::string_view line = rest.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            double v = 0;
            if (!ReadValueLine(line, v) || static_cast<float>(v) != vec[i]) std::abort();
            rest.remove_prefix(nl + 1);
        }
    }

    cResultBuffer& b = *s.state.g_ResultBuffer[1];
    b.AppendPK(1.0f);
    // What a load changes: all of it must stay as it is when the file is refused.
    struct Snapshot {
        int32_t pkBytes, qpBytes, duration, elapsed, clicks, pkIndex;
        bool useLoadedPeriod, loaded;
        double period;
        QString start, company;
        float pkLast;
        bool operator==(const Snapshot&) const = default;
    };
    const cMeasSettings& settings = s.state.g_MeasSettings;
    auto snapshot = [&] {
        return Snapshot{b.PKFileLength(),
                        b.FileLength(cResultBuffer::Trace::QP),
                        settings.GetMeasDuration_s(),
                        s.state.ElapsedSeconds,
                        b.intClickPosCnt(),
                        b.m_lngPKTraceIndex,
                        settings.m_blnUseAlterAnalMeasTime,
                        b.m_ReportFacts.Loaded,
                        settings.ExactMeasTime_us(),
                        s.state.MeasStartText,
                        b.m_ReportFacts.Company_name,
                        LastPK(b)};
    };
    b.m_ReportFacts.Loaded = false;
    const Snapshot before = snapshot();
    s.messages.refused = false;
    cMeasSettings tmp;
    tmp.CopyFrom(s.state.g_MeasSettings);
    b.LoadMeasurement(s.messages, s.wait, tmp);
    if (s.messages.refused != !info.error.isEmpty()) std::abort();    // inspector and loader disagree
    if (s.messages.refused && !(snapshot() == before)) std::abort();  // a refused file changed something
    if (!s.messages.refused && (b.PKFileLength() / 4 != info.pkSamples ||
                                b.FileLength(cResultBuffer::Trace::QP) / 4 != info.qpSamples))
        std::abort();
    if (!s.messages.refused) {
        // The loader refuses such levels; none may slip through in another shape.
        const SampleView traces[] = {b.MapPK(), b.MapQP()};
        for (const SampleView& trace : traces) {
            for (const float v : trace)
                if (!std::isfinite(v)) std::abort();
        }
    }
    return 0;
}
