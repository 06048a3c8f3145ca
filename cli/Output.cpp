#include "Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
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

QString WithSuffix(const QString& name, int suffix) {
    if (suffix <= 1) return name;
    // "name.txt" with "_n" before its suffix.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString tail = QStringLiteral("_%1").arg(suffix);
    return dot > 0 ? name.left(dot) + tail + name.mid(dot) : name + tail;
}

namespace {

constexpr int kMaxSuffix = 10000;

bool NameInUse(const QString& path) {
    // A dangling link is a name in use too: linking onto it would fail.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

}  // namespace

int FreeSuffix(const QString& folder, const QStringList& names, QString& reason) {
    const QDir dir(folder);
    for (int n = 1; n <= kMaxSuffix; ++n) {
        bool free = true;
        for (const QString& name : names)
            free = free && !NameInUse(dir.filePath(WithSuffix(name, n)));
        if (free) return n;
    }
    reason = QStringLiteral("no free name up to _%1").arg(kMaxSuffix);
    return 0;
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

enum class Link { Done, Taken, Failed };

// Gives the complete file `temp` the name `target` without ever replacing a
// file of that name (Taken then). A rename that refuses to replace where the
// file system has one; else a second link, which fails on an existing name
// too, and the temporary name removed.
Link LinkNoReplace(const QString& temp, const QString& target, QString& reason) {
    const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(target);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return Link::Done;
    if (errno == EEXIST) return Link::Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return Link::Failed;
    }
#endif
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return Link::Done;
    }
    if (errno == EEXIST) return Link::Taken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return Link::Failed;
    }
    // Neither (some network shares): the name is looked at just before a
    // plain rename. A file made in that instant would be replaced; not saving
    // to such a folder at all would be worse.
    if (NameInUse(target)) return Link::Taken;
    if (::rename(from.constData(), to.constData()) == 0) return Link::Done;
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return Link::Failed;
}

}  // namespace

QString SaveMeasurementAs(cResultBuffer& buffer, const QString& folder, const QString& name, int suffix,
                          IWaitWindow& wait, QString& path) {
    const QDir dir(folder);
    // The temporary name is short and of its own: a name that fits the
    // file system fits it too, and no command takes it for a measurement.
    QTemporaryFile reserve(dir.filePath(QStringLiteral(".tarvex-save-XXXXXX.part")));
    if (!reserve.open()) return reserve.errorString();
    const QString temp = reserve.fileName();
    reserve.setAutoRemove(false);
    reserve.close();
    struct Remove {
        const QString& path;
        ~Remove() { QFile::remove(path); }  // nothing once it was linked and renamed
    } removeTemp{temp};
    if (const QString problem = SaveMeasurementFile(buffer, temp, wait); !problem.isEmpty()) return problem;
    for (int n = std::max(suffix, 1); n <= kMaxSuffix; ++n) {
        const QString target = dir.filePath(WithSuffix(name, n));
        QString reason;
        switch (LinkNoReplace(temp, target, reason)) {
            case Link::Done:
                path = target;
                return {};
            case Link::Taken:
                continue;
            case Link::Failed:
                return reason;
        }
    }
    return QStringLiteral("no free name up to _%1").arg(kMaxSuffix);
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

QString FileNameRefusal(const QString& folder, const QString& name, int tailBytes) {
    // The limits of the folder's file system, asked of the nearest folder that exists.
    QString existing = QDir(folder).absolutePath();
    while (!QFileInfo(existing).isDir() && existing != QDir::rootPath())
        existing = QFileInfo(existing).absolutePath();
    const QByteArray at = QFile::encodeName(existing);
    const long nameMax = ::pathconf(at.constData(), _PC_NAME_MAX);
    const long pathMax = ::pathconf(at.constData(), _PC_PATH_MAX);
    const qsizetype bytes = QFile::encodeName(name).size() + tailBytes;
    if (nameMax > 0 && bytes > nameMax) {
        return QStringLiteral("the file names would be %1 bytes long, the file system of %2 takes at most %3")
            .arg(bytes)
            .arg(QString::fromStdString(Native(existing)))
            .arg(nameMax);
    }
    const qsizetype path = QFile::encodeName(QDir(folder).absolutePath()).size() + 1 + bytes;
    if (pathMax > 0 && path >= pathMax) {
        return QStringLiteral("the file paths would be %1 bytes long, the system takes at most %2")
            .arg(path)
            .arg(pathMax - 1);
    }
    return {};
}

namespace {

// A name for a run's file that any file system takes, for when its own name
// is refused: the command, the channel and the time of the save.
QString FallbackName(const char* command, int32_t channel) {
    return QStringLiteral("%1_%2_ch%3.txt")
        .arg(QString::fromLatin1(command),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")))
        .arg(channel);
}

}  // namespace

bool SaveRunFiles(cProgramState& state, const std::vector<int32_t>& channels, const QStringList& names,
                  const QString& folder, WorkFolder& work, const char* command, std::vector<QString>& paths) {
    // What was measured is saved whatever signal comes now.
    SilentWaitWindow wait;
    QString reason;
    const int suffix = FreeSuffix(folder, names, reason);
    paths.assign(channels.size(), QString());
    bool all = true;
    bool kept = false;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        cResultBuffer& buffer = *state.g_ResultBuffer[static_cast<std::size_t>(channels[i])];
        const QString& name = names[static_cast<qsizetype>(i)];
        QString problem = reason;
        if (suffix > 0) {
            problem = SaveMeasurementAs(buffer, folder, name, suffix, wait, paths[i]);
            if (problem.isEmpty()) continue;
        }
        all = false;
        const QString target = QDir(folder).filePath(WithSuffix(name, std::max(suffix, 1)));
        std::string line = Native(target) + ": cannot be written: " + OneLine(problem);
        // Kept where it was to go under a name of the program's own, else in
        // the working folder.
        const QString fallback = FallbackName(command, channels[i]);
        QString where;
        if (SaveMeasurementAs(buffer, folder, fallback, 1, wait, where).isEmpty()) {
            paths[i] = where;
            line += "; the measurement is kept as " + Native(where) + ": rename it as you need";
            PrintError(command, line, false);
            continue;
        }
        const QString again = SaveMeasurementAs(buffer, work.Path(), name, 1, wait, where);
        if (again.isEmpty() || SaveMeasurementAs(buffer, work.Path(), fallback, 1, wait, where).isEmpty()) {
            kept = true;
            paths[i] = where;
            line += "; the measurement is kept as " + Native(where) + ": move it into " + Native(folder) +
                    " once there is room, or save it there with tarvex-cli analyse --save " + Native(folder) +
                    " " + Native(where);
        } else {
            line += "; nor in " + Native(work.Path()) + ": " + OneLine(again) + "; channel " +
                    std::to_string(channels[i]) + " is not saved";
        }
        PrintError(command, line, false);
    }
    // The working folder stays only for what it keeps.
    work.KeepAtEnd(kept);
    return all;
}

}  // namespace tarvex::cli
