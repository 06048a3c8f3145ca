#include "data/SampleSections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "data/LineIO.h"
#include "data/MeasurementFile.h"
#include "data/ValueParse.h"

namespace tarvex {

namespace {

// Samples stored per block; the stop flag and the progress are looked at once per block.
constexpr std::size_t kBlock = 16384;
// How often the calling thread lets events run while the sections load.
constexpr auto kEventInterval = std::chrono::milliseconds(50);

// A value line holds a number: after blanks, an optional sign, then a digit
// or a point or comma before one.
bool StartsWithNumber(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    if (i < line.size() && (line[i] == '.' || line[i] == ',')) ++i;
    return i < line.size() && line[i] >= '0' && line[i] <= '9';
}

// What is wrong with a value or count line that ReadValueLine refused.
QString NotOneNumber(std::string_view line) {
    if (!StartsWithNumber(line)) return QStringLiteral("holds no number: ") + QuotedLine(line);
    bool ok = true;
    LeadingValue(line, ok);
    if (!ok) return QStringLiteral("holds no number: ") + QuotedLine(line);
    // Read as its leading digits, " 85junk " would pass for 85.
    return QStringLiteral("holds more than a number: ") + QuotedLine(line);
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

QString At(int64_t line, const QString& what) {
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

// The lines up to the first PK value line: "PK-VALUES", then a count line
// and a separator, each only when it is there.
struct SectionStart {
    int64_t firstLine = 0;  // line number of the first PK value line (or where it would be)
    int64_t offset = 0;     // its file offset
    std::optional<int64_t> count;
    int64_t countLine = 0;
    QString damage;
};

SectionStart ReadSectionStart(LineReader& reader) {
    SectionStart s;
    std::string_view line;
    int64_t lineNo = 0;
    auto next = [&]() {
        if (!reader.Next(line)) return false;
        ++lineNo;
        return true;
    };
    // The type check found "PK-VALUES" after the header, which holds none.
    bool have = next();
    while (have && line != kPkValues)
        have = next();
    int64_t at = reader.Offset();
    have = next();
    if (have && line != kSeparatorLine) {
        s.countLine = lineNo;
        double count = 0;
        if (!ReadValueLine(line, count)) {
            s.damage = At(lineNo, QStringLiteral("the count line after \"PK-VALUES\" ") + NotOneNumber(line));
            return s;
        }
        const double v = RoundHalfEven(count);
        // Refused, not converted: past 2^63 the conversion would wrap to a
        // negative count.
        if (!(std::fabs(v) < 0x1p63)) {
            s.damage =
                At(lineNo, QStringLiteral("the count line after \"PK-VALUES\" holds a number too large for a "
                                          "count: ") +
                               QuotedLine(line));
            return s;
        }
        s.count = static_cast<int64_t>(v);
        at = reader.Offset();
        have = next();
    }
    if (have && line == kSeparatorLine) {
        at = reader.Offset();
        have = next();
    }
    s.offset = at;
    s.firstLine = have ? lineNo : lineNo + 1;
    return s;
}

// One section as read: lines are numbered from 1 at the section's first line.
struct SectionParse {
    int64_t samples = 0;
    int64_t lines = 0;       // lines read, the line it stopped at included
    bool heading = false;    // PK: stopped at a "QP-VALUES" line (line `lines`)
    int64_t firstBlank = 0;  // QP: first of the blank lines at the end
    int64_t damageLine = 0;
    QString damage;  // without the line number
    bool aborted = false;
};

// Reads the value lines of one section. The PK section ends at a line
// "QP-VALUES"; the QP section starts after that line and ends with the
// file, its first line skipped when it is the separator. Values go to
// `sink` when there is one; `stop` ends the parse early, `done` gets the
// bytes read since `begin`.
SectionParse ParseSection(LineReader& reader, bool qp, LoadedTrace* sink, const std::atomic<bool>* stop,
                          std::atomic<int64_t>* done, int64_t begin) {
    SectionParse p;
    const std::unique_ptr<float[]> storage(new float[kBlock]);  // not zeroed: filled before it is read
    float* const block = storage.get();
    std::size_t fill = 0;
    auto flush = [&]() {
        if (sink != nullptr && fill > 0) sink->Put(block, static_cast<int64_t>(fill));
        fill = 0;
        if (done != nullptr) done->store(reader.Offset() - begin, std::memory_order_relaxed);
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) p.aborted = true;
        return !p.aborted;
    };
    auto damage = [&](int64_t line, const QString& what) {
        p.damageLine = line;
        p.damage = what;
    };
    std::string_view line;
    for (;;) {
        // Runs of lines in the program's own form, a block at a time. Not
        // after a blank QP line: a value behind it is damage.
        while (p.firstBlank == 0) {
            const std::size_t got = reader.CommonValues(block + fill, kBlock - fill);
            fill += got;
            p.lines += static_cast<int64_t>(got);
            p.samples += static_cast<int64_t>(got);
            if (fill < kBlock) break;
            if (!flush()) return p;
        }
        if (!reader.Next(line)) break;
        ++p.lines;
        if (qp && p.lines == 1 && line == kSeparatorLine) continue;
        if (!qp && line == kQpValues) {
            p.heading = true;
            break;
        }
        if (qp && IsBlank(line)) {
            if (p.firstBlank == 0) p.firstBlank = p.lines;
            continue;
        }
        if (p.firstBlank != 0) {
            damage(p.firstBlank, QStringLiteral("an empty line among the QP values"));
            break;
        }
        double value = 0;
        if (!ReadValueLine(line, value)) {
            damage(p.lines, (qp ? QStringLiteral("a QP value line ") : QStringLiteral("a PK value line ")) +
                                NotOneNumber(line));
            break;
        }
        block[fill++] = static_cast<float>(value);
        ++p.samples;
        if (fill == kBlock && !flush()) return p;
    }
    flush();
    return p;
}

// The first fault in the order of the file, from the start and both
// sections (`qp` null when the PK section found no "QP-VALUES").
QString FirstFault(const SectionStart& s, const SectionParse& pk, const SectionParse* qp) {
    const int64_t beforePk = s.firstLine - 1;
    if (!pk.damage.isEmpty()) return At(beforePk + pk.damageLine, pk.damage);
    if (qp == nullptr) {
        return At(beforePk + pk.lines + 1,
                  QStringLiteral("the QP section is missing (no line \"QP-VALUES\" after %1 PK values): the "
                                 "file is cut short")
                      .arg(pk.samples));
    }
    const int64_t heading = beforePk + pk.lines;
    if (!qp->damage.isEmpty()) return At(heading + qp->damageLine, qp->damage);
    const int64_t end = heading + (qp->firstBlank != 0 ? qp->firstBlank : qp->lines + 1);
    if (pk.samples > cResultBuffer::kMaxSamples) {
        return At(beforePk + cResultBuffer::kMaxSamples + 1,
                  QStringLiteral("the PK section holds %1 values, more than the %2 the analysis can evaluate")
                      .arg(pk.samples)
                      .arg(cResultBuffer::kMaxSamples));
    }
    if (s.count && *s.count != pk.samples) {
        return At(s.countLine, QStringLiteral("the count line after \"PK-VALUES\" says %1 values, the PK "
                                              "section holds %2")
                                   .arg(*s.count)
                                   .arg(pk.samples));
    }
    if (pk.samples != qp->samples) {
        return At(
            pk.samples < qp->samples ? heading : end,
            QStringLiteral("the PK section holds %1 values and the QP section %2: the file is cut short "
                           "or damaged")
                .arg(pk.samples)
                .arg(qp->samples));
    }
    return {};
}

// The file offset of the first line "QP-VALUES" that starts in [from, to)
// (the byte before `from` ends a line); -1 when there is none.
int64_t FindQpHeading(QFile& file, int64_t from, int64_t to, int64_t fileEnd) {
    static constexpr std::string_view kNeedle = "\nQP-VALUES";
    constexpr int64_t kChunk = 1 << 16;
    // The line end behind the heading: LF, CR LF, or the file's end (after a CR or not).
    constexpr int64_t kTail = 2;
    constexpr int64_t kSize = kChunk + static_cast<int64_t>(kNeedle.size()) + kTail;
    // Not zeroed: only the bytes read are looked at.
    const std::unique_ptr<char[]> buf(new char[kSize]);
    for (int64_t at = std::max<int64_t>(from - 1, 0); at < to; at += kChunk) {
        const int64_t want = std::min<int64_t>(kSize, fileEnd - at);
        if (!file.seek(at)) return -1;
        const int64_t got = file.read(buf.get(), want);
        if (got <= 0) return -1;
        const std::string_view text(buf.get(), static_cast<std::size_t>(got));
        for (std::size_t i = text.find(kNeedle); i != std::string_view::npos; i = text.find(kNeedle, i + 1)) {
            const int64_t heading = at + static_cast<int64_t>(i) + 1;
            if (heading < from) continue;
            if (heading >= to) return -1;
            const std::string_view tail = text.substr(i + kNeedle.size(), kTail);
            const int64_t after = heading + static_cast<int64_t>(kNeedle.size()) - 1;
            if (after == fileEnd || tail.substr(0, 1) == "\n" || tail == "\r\n" ||
                (tail == "\r" && after + 1 == fileEnd))
                return heading;
        }
    }
    return -1;
}

// Where to split the sections for the two threads: a "QP-VALUES" line near
// the middle of the values (both sections hold as many), else the first one.
// Any such line serves: should an earlier one exist, the PK thread stops at
// it and the QP section is read again from there.
int64_t SplitPoint(QFile& file, int64_t begin, int64_t fileEnd) {
    const int64_t mid = begin + (fileEnd - begin) / 2;
    // Widening rings around the middle: the heading is usually within the first.
    for (int64_t reach = 1 << 16; reach < fileEnd - begin; reach *= 8) {
        const int64_t at =
            FindQpHeading(file, std::max(begin, mid - reach), std::min(fileEnd, mid + reach), fileEnd);
        if (at >= 0) return at;
    }
    return FindQpHeading(file, begin, fileEnd, fileEnd);
}

QString ReadError(const QFile& file) {
    return file.errorString().isEmpty() ? QStringLiteral("the file cannot be read") : file.errorString();
}

}  // namespace

SectionCheck CheckSampleSections(LineReader& reader) {
    SectionCheck c;
    const SectionStart start = ReadSectionStart(reader);
    if (!start.damage.isEmpty()) {
        c.damage = start.damage;
        c.readFailed = reader.Failed();
        return c;
    }
    LineReader values(reader.File(), start.offset, INT64_MAX);
    const SectionParse pk = ParseSection(values, false, nullptr, nullptr, nullptr, 0);
    std::optional<SectionParse> qp;
    if (pk.heading && pk.damage.isEmpty()) qp = ParseSection(values, true, nullptr, nullptr, nullptr, 0);
    c.pkSamples = pk.samples;
    c.qpSamples = qp ? qp->samples : 0;
    c.damage = FirstFault(start, pk, qp ? &*qp : nullptr);
    c.readFailed = reader.Failed() || values.Failed();
    return c;
}

// ---- LoadedTrace ----

QString LoadedTrace::Restart() {
    std::memset(points, 0, sizeof points);
    index = -1;
    fill = 0;
    samples = 0;
    pointStarted = false;
    const QString name = file.Path();
    if (!file.Create(name)) return cResultBuffer::SampleWriteFault(name, file.ErrorString());
    return {};
}

void LoadedTrace::Put(const float* values, int64_t count) {
    if (count <= 0) return;
    file.AppendBlock(values, static_cast<std::size_t>(count));
    pointStarted |= cResultBuffer::AddBlockToTrace(points, index, fill, decimation, values, count);
    samples += count;
}

// ---- SectionLoad ----

SectionLoad::SectionLoad(cResultBuffer& buffer, int32_t decimation)
    : m_buffer(buffer), m_pk(std::make_unique<LoadedTrace>()), m_qp(std::make_unique<LoadedTrace>()) {
    m_pk->decimation = m_qp->decimation = std::max(decimation, 1);
}

SectionLoad::~SectionLoad() {
    for (LoadedTrace* t : {m_pk.get(), m_qp.get()}) {
        if (t == nullptr || t->file.Path().isEmpty()) continue;
        t->file.Close();
        QFile::remove(t->file.Path());
    }
}

namespace {

// Runs `tasks` on threads of their own and lets events run on this one
// until all are done; the wait window's abort sets `stop`.
void RunWithEvents(const std::vector<std::future<SectionParse>*>& tasks, IWaitWindow& wait,
                   std::atomic<bool>& stop, const std::function<int32_t()>& percent) {
    for (;;) {
        std::future<SectionParse>* pending = nullptr;
        for (auto* t : tasks) {
            if (t->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                pending = t;
                break;
            }
        }
        if (pending == nullptr) return;
        if (pending->wait_for(kEventInterval) == std::future_status::ready) continue;
        wait.ProcessEvents();
        wait.SetProgress(percent());
        if (wait.AbortRequested()) stop = true;
    }
}

}  // namespace

LoadOutcome SectionLoad::Run(const QString& path, IWaitWindow& wait) {
    LoadOutcome out;
    // Beside the buffer's own files, so that Commit only renames.
    const QString pkPath = m_buffer.FilePath(cResultBuffer::Trace::PK);
    const QString qpPath = m_buffer.FilePath(cResultBuffer::Trace::QP);
    for (auto [trace, held] : {std::pair{m_pk.get(), pkPath}, std::pair{m_qp.get(), qpPath}}) {
        const QFileInfo info(held);
        const QString name = info.dir().filePath(info.completeBaseName() + QStringLiteral(".loading"));
        if (!trace->file.Create(name)) {
            out.writeFault = cResultBuffer::SampleWriteFault(name, trace->file.ErrorString());
            return out;
        }
    }

    QFile head(path);
    if (!head.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        out.readError = ReadError(head);
        return out;
    }
    const int64_t fileEnd = head.size();
    LineReader reader(head);
    const SectionStart start = ReadSectionStart(reader);
    if (reader.Failed()) {
        out.readError = ReadError(head);
        return out;
    }
    if (!start.damage.isEmpty()) {
        out.damage = start.damage;
        return out;
    }
    const int64_t split = SplitPoint(head, start.offset, fileEnd);
    const int64_t splitAt = split >= 0 ? split : fileEnd;

    std::atomic<bool> stop{wait.AbortRequested()};
    std::atomic<int64_t> pkDone{0}, qpDone{0};
    const int64_t total = std::max<int64_t>(fileEnd - start.offset, 1);
    auto percent = [&]() {
        const double done = static_cast<double>(pkDone.load() + qpDone.load());
        return static_cast<int32_t>(std::clamp(done * 100.0 / static_cast<double>(total), 0.0, 100.0));
    };
    // Each thread reads through a handle of its own. A QP range starts with
    // its "QP-VALUES" line unless `afterHeading`.
    auto parse = [&](int64_t begin, int64_t end, bool qp, bool afterHeading, LoadedTrace* sink,
                     std::atomic<int64_t>* done, bool& failed, int64_t& stoppedAt) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            failed = true;
            return SectionParse{};
        }
        LineReader r(file, begin, end);
        std::string_view heading;
        if (qp && !afterHeading) r.Next(heading);
        SectionParse p = ParseSection(r, qp, sink, &stop, done, begin);
        failed = r.Failed();
        stoppedAt = r.Offset();
        return p;
    };
    bool pkFailed = false, qpFailed = false;
    int64_t pkStop = 0, qpStop = 0;
    std::future<SectionParse> pkTask =
        std::async(std::launch::async, parse, start.offset, splitAt, false, false, m_pk.get(), &pkDone,
                   std::ref(pkFailed), std::ref(pkStop));
    std::future<SectionParse> qpTask;
    if (split >= 0) {
        qpTask = std::async(std::launch::async, parse, split, fileEnd, true, false, m_qp.get(), &qpDone,
                            std::ref(qpFailed), std::ref(qpStop));
    }
    std::vector<std::future<SectionParse>*> tasks{&pkTask};
    if (qpTask.valid()) tasks.push_back(&qpTask);
    RunWithEvents(tasks, wait, stop, percent);
    SectionParse pk = pkTask.get();
    std::optional<SectionParse> qp;
    if (qpTask.valid()) qp = qpTask.get();

    const bool pkSound = pk.damage.isEmpty() && !pk.aborted && !pkFailed;
    if (pkSound && pk.heading) {
        // An earlier "QP-VALUES" line ends the PK section: the QP section
        // starts behind it and is read again from there.
        if (const QString fault = m_qp->Restart(); !fault.isEmpty()) {
            out.writeFault = fault;
            return out;
        }
        qpFailed = false;
        qpDone = 0;
        std::future<SectionParse> again =
            std::async(std::launch::async, parse, pkStop, fileEnd, true, true, m_qp.get(), &qpDone,
                       std::ref(qpFailed), std::ref(qpStop));
        RunWithEvents({&again}, wait, stop, percent);
        qp = again.get();
    } else if (pkSound && split >= 0) {
        pk.heading = true;  // the line at the split ends the PK section
        ++pk.lines;
    }
    out.aborted = stop.load() || pk.aborted || (qp && qp->aborted);
    if (out.aborted) return out;
    if (pkFailed || qpFailed) {
        out.readError = ReadError(head);
        return out;
    }
    out.pkSamples = pk.samples;
    out.qpSamples = qp ? qp->samples : 0;
    out.damage = FirstFault(start, pk, pk.heading && qp ? &*qp : nullptr);
    if (!out.damage.isEmpty()) return out;
    for (LoadedTrace* t : {m_pk.get(), m_qp.get()}) {
        t->file.FlushWrites();
        if (out.writeFault.isEmpty() && !t->file.WriteError().isEmpty())
            out.writeFault = cResultBuffer::SampleWriteFault(t->file.Path(), t->file.WriteError());
    }
    return out;
}

QString SectionLoad::Commit() {
    QString why = m_buffer.TakeLoaded(cResultBuffer::Trace::PK, *m_pk);
    if (why.isEmpty()) why = m_buffer.TakeLoaded(cResultBuffer::Trace::QP, *m_qp);
    return why;
}

}  // namespace tarvex
