#include "Output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "CliCommon.h"
#include "MeasOptions.h"
#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "receiver/Connect.h"
#include "settings/MeasSettings.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

const char* Describe(OutputKind kind) {
    switch (kind) {
        case OutputKind::Measurement:
            return "a measurement file";
        case OutputKind::Pdf:
            return "a PDF file";
        case OutputKind::Png:
            return "a PNG picture";
        case OutputKind::Svg:
            return "an SVG picture";
    }
    return "";
}

// What a file is by its first bytes; nullopt when it is none of the kinds.
std::optional<OutputKind> KindOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray head = f.read(4096);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    // Any spelling of the first line: what looks like a measurement is kept.
    if (head.left(12).toUpper() == "REPORT FACTS") return OutputKind::Measurement;
    if (head.startsWith("%PDF-")) return OutputKind::Pdf;
    if (head.startsWith("\x89PNG\r\n\x1a\n")) return OutputKind::Png;
    const QByteArray text = head.trimmed();
    if ((text.startsWith("<?xml") || text.startsWith("<svg")) && text.contains("<svg"))
        return OutputKind::Svg;
    return std::nullopt;
}

bool SameFile(const QString& a, const QString& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                                  QFile::encodeName(b).toStdString(), ec);
    return !ec && same;
}

// "name.txt" with "_n" before its suffix.
QString WithSuffix(const QString& name, int n) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("_%1").arg(n);
    return dot > 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
}

}  // namespace

std::string Native(const QString& path) {
    return QFile::encodeName(QDir::toNativeSeparators(path)).toStdString();
}

std::optional<OutputKind> PictureKind(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) return OutputKind::Png;
    if (suffix == QLatin1String("svg")) return OutputKind::Svg;
    return std::nullopt;
}

void CheckNotAnInput(const QString& path, const std::string& shown, const std::vector<QString>& inputs) {
    if (QFileInfo(path).isDir()) Fail(shown + ": is a folder, not a file");
    for (const QString& input : inputs) {
        if (SameFile(path, input)) Fail(shown + ": would overwrite the input file " + Native(input));
    }
}

void CheckOutput(const QString& path, const std::string& shown, OutputKind kind,
                 const std::vector<QString>& inputs) {
    CheckNotAnInput(path, shown, inputs);
    const QFileInfo info(path);
    if (!info.exists()) return;
    if (!info.isFile()) Fail(shown + ": not a regular file");
    // An empty file holds nothing that could be lost.
    if (info.size() == 0) return;
    const std::optional<OutputKind> found = KindOf(path);
    if (found == kind) return;
    Fail(shown + ": exists and is " +
         (found ? std::string(Describe(*found)) + ", not " + Describe(kind)
                : std::string("not ") + Describe(kind)) +
         "; it is left as it is (give another name)");
}

OutputFile::OutputFile(const QString& path, std::string shown) : m_file(path), m_shown(std::move(shown)) {
    // Unbuffered: every write reaches the system, which says why it fails.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Refuse();
    m_buffer.open(QIODevice::WriteOnly);
}

void OutputFile::Refuse() {
    Fail(m_shown + ": cannot be written: " + m_file.errorString().toStdString());
}

void OutputFile::Commit() {
    const QByteArray& bytes = m_buffer.data();
    qint64 done = 0;
    // A short write is repeated with the rest; on a full disk the repeat
    // fails with the system's reason.
    while (done < bytes.size()) {
        const qint64 n = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) Refuse();  // the partial file goes with m_file
        done += n;
    }
    if (!m_file.commit()) Refuse();
}

QStringList ReserveFreeNames(const QString& folder, const QStringList& names, QString& reason) {
    const QDir dir(folder);
    constexpr int kMaxTries = 10000;
    for (int n = 1; n <= kMaxTries; ++n) {
        QStringList taken;
        bool all = true;
        for (const QString& name : names) {
            const QString path = dir.filePath(n == 1 ? name : WithSuffix(name, n));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                taken << path;
                continue;
            }
            all = false;
            if (!QFileInfo::exists(path)) {
                // Not a name in use: the folder cannot take a file at all.
                reason = f.errorString();
                for (const QString& p : taken)
                    QFile::remove(p);
                return {};
            }
            break;
        }
        if (all) return taken;
        for (const QString& p : taken)
            QFile::remove(p);
    }
    reason = QStringLiteral("no free name up to _%1").arg(kMaxTries);
    return {};
}

QString SaveMeasurementFile(cResultBuffer& buffer, const QString& path, IWaitWindow& wait) {
    QuietMessages messages;
    messages.nextSavePath = path;
    QString reported;
    SetReportObserver([&](const ErrorReport& r) {
        if (reported.isEmpty()) reported = r.text;
    });
    const bool written = buffer.SaveMeasurement(messages, wait);
    SetReportObserver(nullptr);
    if (written) return {};
    if (!reported.isEmpty()) return reported;
    if (!messages.shown.empty()) return messages.shown.front();
    return wait.AbortRequested() ? QStringLiteral("stopped") : QStringLiteral("not written");
}

namespace {

constexpr double kBytesPerMiB = 1048576;

std::string Mebibytes(double bytes) {
    return QString::number(bytes / kBytesPerMiB, 'f', 1).toStdString();
}

// The file system holding `path` (its nearest folder that exists), for
// telling whether two folders share their free space.
QStorageInfo VolumeOf(const QString& path) {
    QFileInfo at(path);
    while (!at.exists() && !at.isRoot() && at.absolutePath() != at.absoluteFilePath())
        at = QFileInfo(at.absolutePath());
    return QStorageInfo(at.absoluteFilePath());
}

std::optional<double> FreeBytes(const QString& folder) {
    std::error_code ec;
    const std::filesystem::space_info space =
        std::filesystem::space(QFile::encodeName(folder).toStdString(), ec);
    if (ec) return std::nullopt;
    return static_cast<double>(space.available);
}

}  // namespace

RunSpace EstimateRunSpace(const cMeasSettings& s) {
    int32_t channels = 0;
    for (int32_t c = 1; c <= s.ChannelCount() && c <= 4; ++c)
        channels += s.GetChannelMeasSetting(c).blnActive ? 1 : 0;
    // The click mode's period is the receiver's: the shortest any receiver uses.
    const double period_us =
        s.MCM ? std::min(s.ExactMeasTime_us(), kExactMeasTimeSlow_us) : s.ExactMeasTime_us();
    const double samples = period_us > 0 ? std::ceil(s.GetMeasDuration_s() * 1e6 / period_us) : 0;
    RunSpace need;
    need.files = channels * (2 * samples * kSampleLineBytesMost + kFileHeaderBytesMost);
    need.samples = channels * 2 * samples * kSampleFileBytesPerValue;
    return need;
}

void CheckRoomForRun(const QString& folder, const std::string& shown, const QString& tempFolder,
                     const RunSpace& need) {
    const std::optional<double> outFree = FreeBytes(folder);
    const std::optional<double> tempFree = FreeBytes(tempFolder);
    const QStorageInfo outVolume = VolumeOf(folder);
    const QStorageInfo tempVolume = VolumeOf(tempFolder);
    // One file system for both: the sample files are still there while the
    // measurement files are written.
    const bool shared = outVolume.isValid() && tempVolume.isValid() &&
                        outVolume.rootPath() == tempVolume.rootPath() &&
                        outVolume.device() == tempVolume.device();
    // Not told: the run or the save says so if it fails.
    if (shared) {
        if (outFree && *outFree < need.files + need.samples) {
            Fail(shown + ": not enough free space for the measurement files: " + Mebibytes(need.files) +
                 " MB needed, and " + Mebibytes(need.samples) +
                 " MB for the sample files of the temporary folder on the same file system; " +
                 Mebibytes(*outFree) + " MB free");
        }
        return;
    }
    if (outFree && *outFree < need.files) {
        Fail(shown + ": not enough free space for the measurement files: " + Mebibytes(need.files) +
             " MB needed, " + Mebibytes(*outFree) + " MB free");
    }
    if (tempFree && *tempFree < need.samples) {
        Fail("the temporary folder " + Native(tempFolder) +
             " (TMPDIR): not enough free space for the sample files: " + Mebibytes(need.samples) +
             " MB needed, " + Mebibytes(*tempFree) + " MB free");
    }
}

RunFolder::RunFolder(const QString& folder, const std::string& shown) : m_folder(folder) {
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) Fail(shown + ": is not a folder");
    // The folders this creates, deepest first, so that they can go again.
    for (QFileInfo at(folder); !at.exists() && !at.isRoot(); at = QFileInfo(at.absolutePath())) {
        if (at.absolutePath() == at.absoluteFilePath()) break;
        m_created << at.absoluteFilePath();
    }
    if (!QDir().mkpath(folder)) {
        RemoveCreated();
        Fail(shown + ": cannot create the folder");
    }
    // Whether files can be made there is known only by making one: the
    // permission bits do not tell (root, ACLs, a read-only mount).
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tarvex-probe-XXXXXX")));
    if (!probe.open()) {
        const std::string why = probe.errorString().toStdString();
        RemoveCreated();
        Fail(shown + ": cannot write files there: " + why);
    }
}

RunFolder::~RunFolder() {
    if (!m_keep) RemoveCreated();
}

void RunFolder::RemoveCreated() {
    // rmdir only: a folder something was put into stays.
    for (const QString& folder : std::as_const(m_created))
        QDir().rmdir(folder);
    m_created.clear();
}

bool SaveRunFiles(cProgramState& state, const std::vector<int32_t>& channels, const QStringList& names,
                  const QString& folder, QTemporaryDir& work, const char* command,
                  std::vector<QString>& paths) {
    // What was measured is saved whatever signal comes now.
    SilentWaitWindow wait;
    QString reason;
    const QStringList reserved = ReserveFreeNames(folder, names, reason);
    paths.assign(channels.size(), QString());
    bool all = true;
    bool kept = false;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        cResultBuffer& buffer = *state.g_ResultBuffer[static_cast<std::size_t>(channels[i])];
        const QString target = reserved.isEmpty() ? QDir(folder).filePath(names[static_cast<qsizetype>(i)])
                                                  : reserved[static_cast<qsizetype>(i)];
        QString problem = reason;
        if (!reserved.isEmpty()) {
            problem = SaveMeasurementFile(buffer, target, wait);
            if (problem.isEmpty()) {
                paths[i] = target;
                continue;
            }
            QFile::remove(target);  // the empty file that held the name
        }
        all = false;
        std::string line = Native(target) + ": cannot be written: " + OneLine(problem);
        const QString fallback = QDir(work.path()).filePath(names[static_cast<qsizetype>(i)]);
        const QString again = SaveMeasurementFile(buffer, fallback, wait);
        if (again.isEmpty()) {
            kept = true;
            paths[i] = fallback;
            line += "; the measurement is kept as " + Native(fallback) + ": move it into " + Native(folder) +
                    " once there is room, or save it there with tarvex-cli analyse --save " + Native(folder) +
                    " " + Native(fallback);
        } else {
            line += "; nor in " + Native(work.path()) + ": " + OneLine(again) + "; channel " +
                    std::to_string(channels[i]) + " is not saved";
        }
        PrintError(command, line, false);
    }
    // The working folder stays only for what it keeps.
    work.setAutoRemove(!kept);
    return all;
}

}  // namespace tarvex::cli
