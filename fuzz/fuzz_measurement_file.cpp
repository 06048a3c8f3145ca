// Measurement files come from anywhere: the loader and the inspector must never
// crash, hang or read past a buffer, and a file that fails the type check must
// change nothing.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "data/MeasurementFile.h"
#include "data/ResultBuffer.h"
#include "state/ProgramState.h"

namespace {

using namespace tarvex;

struct Quiet : IMessages {
    int32_t MsgBox(const QString& text, int32_t, const QString&) override {
        refused = refused || text == QLatin1String("Incorrect File Type!");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup s;
    {
        QFile f(s.messages.path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const MeasurementFileInfo info = InspectMeasurementFile(s.messages.path);

    cResultBuffer& b = *s.state.g_ResultBuffer[1];
    b.AppendPK(1.0f);
    const int32_t before = b.PKFileLength();
    const int32_t durationBefore = s.state.g_MeasSettings.GetMeasDuration_s();
    s.messages.refused = false;
    cMeasSettings tmp;
    tmp.CopyFrom(s.state.g_MeasSettings);
    b.LoadMeasurement(s.messages, s.wait, tmp);
    if (s.messages.refused != !info.typeOk) std::abort();  // inspector and loader disagree
    if (s.messages.refused &&
        (b.PKFileLength() != before || s.state.g_MeasSettings.GetMeasDuration_s() != durationBefore)) {
        std::abort();  // a refused file changed something
    }
    if (!s.messages.refused && b.PKFileLength() / 4 != info.pkSamples) std::abort();
    return 0;
}
