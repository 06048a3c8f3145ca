// `tarvex-cli` reads a measurement file whole or refuses it: every sample of
// a recording longer than the pages' 4:00:00 is evaluated, and a value line
// with junk after its number is damage, never its leading digits (either
// would turn a FAILED recording into PASSED without a word). And it writes
// one whole or not at all: a kill during a save leaves nothing at the name,
// a --name the file system refuses is refused before measuring, and the
// temporary folders of killed commands do not pile up.
#include <gtest/gtest.h>

#include <signal.h>
#include <utime.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <nlohmann/json.hpp>
#include <string>

#include "TempEnv.h"

namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

CliRun Cli(const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class CliWholeFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    }
    QString PathIn(const char* name) const { return dir.filePath(name); }
    tarvex::test::TempEnv env;
    QTemporaryDir dir;
};

// A 4:10:00 recording at a 10 ms period (1.5 million samples per trace, 18 MB
// of text: small enough to write here) on a 30 dBuV floor, with one 2 s
// continuous disturbance at 4:01:30, FAILED in its header.
constexpr int64_t kLongSamples = (4 * 3600 + 10 * 60) * 100;
constexpr int64_t kLongBurst = (4 * 3600 + 90) * 100;  // 4:01:30

bool WriteLongRecording(const QString& path) {
    QByteArray text = ReadAll(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_fail.txt"));
    if (text.isEmpty()) return false;
    text.truncate(text.indexOf("PK-VALUES"));
    text.replace("MEASTIME : 500 [us]", "MEASTIME : 10000 [us]");
    text.replace("DURATION : 0:01:00", "DURATION : 4:10:00");
    text.replace("RESULT : PASSED", "RESULT : FAILED");
    auto section = [&](const char* burst) {
        QByteArray s;
        s.reserve(kLongSamples * 6);
        for (int64_t k = 0; k < kLongSamples; ++k)
            s += k >= kLongBurst && k < kLongBurst + 200 ? burst : " 30 \r\n";
        return s;
    };
    text += "PK-VALUES\r\n " + QByteArray::number(kLongSamples) + " \r\n----------------------------\r\n";
    text += section(" 85 \r\n");
    text += "QP-VALUES\r\n----------------------------\r\n";
    text += section(" 75 \r\n");
    return WriteAll(path, text);
}

// The recording above is FAILED again by every reading of it: the
// disturbance after 4:00:00 is found.
TEST_F(CliWholeFile, ARecordingLongerThanFourHoursIsEvaluatedToItsEnd) {
    const QString file = PathIn("long.txt");
    ASSERT_TRUE(WriteLongRecording(file));
    const CliRun r = Cli({"analyse", "--json", file});
    ASSERT_EQ(r.status, 1) << r.err;
    const auto c = nlohmann::json::parse(r.out)["channels"][0];
    EXPECT_EQ(c["status"], "FAILED");
    EXPECT_EQ(c["cont_dist"], 1);
    ASSERT_EQ(c["disturbances"].size(), 1u);
    EXPECT_EQ(c["disturbances"][0]["start"], kLongBurst) << "its first sample";

    // The text form and the pictures read the same file the same way.
    const CliRun text2 = Cli({"analyse", file});
    EXPECT_EQ(text2.status, 1) << text2.err;
    EXPECT_NE(text2.out.find("FAILED"), std::string::npos) << text2.out;
}

// The FAILED fixture with its 300 ms disturbance written as " 8x5 ": read as
// its leading digit it would vanish and the file pass. Every reader refuses it
// with the line instead.
TEST_F(CliWholeFile, JunkAfterANumberIsRefusedNotReadAsItsLeadingDigits) {
    QByteArray text = ReadAll(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_fail.txt"));
    ASSERT_TRUE(text.contains("\r\n 85 \r\n"));
    const QString file = PathIn("junk.txt");
    // The disturbance's PK samples start at sample 4000, line 4031.
    ASSERT_TRUE(WriteAll(file, QByteArray(text).replace(" 85 \r\n", " 8x5 \r\n")));
    const std::string where = "line 4031: a PK value line holds more than a number: \" 8x5 \"";
    for (const char* command : {"analyse", "info"}) {
        SCOPED_TRACE(command);
        const CliRun r = Cli({command, file});
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    }
    // A count line with junk after the right count is no count either.
    ASSERT_TRUE(
        WriteAll(file, QByteArray(text).replace("PK-VALUES\r\n 20000 \r\n", "PK-VALUES\r\n 20000x7 \r\n")));
    const CliRun count = Cli({"analyse", file});
    EXPECT_EQ(count.status, 2) << count.out;
    EXPECT_NE(count.err.find("line 29: the count line after \"PK-VALUES\" holds more than a number"),
              std::string::npos)
        << count.err;
}

// A save killed at any moment leaves no file at the name, or the whole file:
// the process is stopped as soon as anything appears in the folder (before,
// the name was taken by an empty file first), looked at, then killed.
TEST_F(CliWholeFile, AKillDuringASaveLeavesNothingAtTheName) {
    const QString file = PathIn("long.txt");
    ASSERT_TRUE(WriteLongRecording(file));
    QTemporaryDir whole, killed;
    const CliRun done = Cli({"analyse", "--save", whole.path(), file});
    ASSERT_LE(done.status, 1) << done.err;
    const QByteArray complete = ReadAll(whole.filePath("long.txt"));
    ASSERT_GT(complete.size(), 10'000'000);

    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"analyse", "--save", killed.path(), file});
    ASSERT_TRUE(p.waitForStarted());
    const QDir folder(killed.path());
    const QString name = killed.filePath("long.txt");
    while (p.state() == QProcess::Running &&
           folder.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        QThread::usleep(200);
    ::kill(static_cast<pid_t>(p.processId()), SIGSTOP);
    const QStringList seen = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_TRUE(!QFile::exists(name) || ReadAll(name) == complete)
        << "stopped with " << seen.join(' ').toStdString() << "; " << QFileInfo(name).size()
        << " bytes at the name";
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished();
    EXPECT_TRUE(!QFile::exists(name) || ReadAll(name) == complete) << QFileInfo(name).size() << " bytes";
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        EXPECT_TRUE(entry == "long.txt" || entry.startsWith(".tarvex-save-")) << entry.toStdString();
}

// A --name whose files the output folder's file system cannot make is
// refused before the receiver is touched (here there is none to touch: the
// refusal must come before the connection fails).
TEST_F(CliWholeFile, ARecordNameTooLongIsRefusedBeforeMeasuring) {
    const QString out = PathIn("out");
    const std::string name(250, 'n');
    const CliRun r = Cli({"record", "--resource", "TCPIP::127.0.0.1::9::SOCKET", "--duration", "5", "--name",
                          QString::fromStdString(name), "--out", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--name: \"" + name.substr(0, 40) +
                         "...\" is too long: the file names would be 264 bytes"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(QFileInfo::exists(out));
}

// The temporary folder of a killed command goes at the next start, once it
// is clearly abandoned; a folder of a running process, one changed lately
// and one where a failed save kept a measurement stay.
TEST_F(CliWholeFile, TheTemporaryFoldersOfKilledCommandsAreRemovedAtTheNextStart) {
    QTemporaryDir tmp;
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList{});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 dead = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 alive = QCoreApplication::applicationPid();
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    auto folder = [&](qint64 pid, const char* tag, const QStringList& files, bool stale) {
        const QString path = tmp.filePath(QStringLiteral("tarvex-cli-%1-%2").arg(pid).arg(tag));
        QDir().mkpath(path);
        for (const QString& f : files) {
            QFile file(path + "/" + f);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("samples");
            file.flush();
            if (stale) file.setFileTime(old, QFileDevice::FileModificationTime);
        }
        if (stale) {
            const utimbuf t{old.toSecsSinceEpoch(), old.toSecsSinceEpoch()};
            ::utime(QFile::encodeName(path).constData(), &t);
        }
        return path;
    };
    const QString killed =
        folder(dead, "Abc123", {"PKValues.txt", "QPValues.txt", "PKValues_2.loading"}, true);
    const QString kept = folder(dead, "Kept01", {"PKValues.txt", "measurement_ch1.txt"}, true);
    const QString fresh = folder(dead, "Fresh1", {"PKValues.txt"}, false);
    const QString running = folder(alive, "Runs01", {"PKValues.txt"}, true);
    QProcessEnvironment withTmp = QProcessEnvironment::systemEnvironment();
    withTmp.insert("TMPDIR", tmp.path());
    const CliRun r = Cli({"info", QStringLiteral(TARVEX_TEST_DATA_DIR "/measdata_saved.txt")}, withTmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(QFileInfo::exists(killed));
    for (const QString& stays : {kept, fresh, running})
        EXPECT_TRUE(QFileInfo::exists(stays)) << stays.toStdString();
}

}  // namespace
