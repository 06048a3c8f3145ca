// tarvex-cli info against the fixture files (skipped when the program is not built).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace {

struct CliRun {
    int status;
    QByteArray out, err;
};

// Starts tarvex-cli with "info" ahead of the given arguments and waits up to 30 s. The status is
// the exit code, and both streams are read whole afterwards.
CliRun Info(const QStringList& args) {
    QProcess p;
    p.start(QString(TARVEX_BIN_DIR) + "/tarvex-cli", QStringList{"info"} + args);
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(CliInfo, JsonObjectPerFileAndStatusTwoForAFileOfTheWrongType) {
    if (!QFile::exists(QString(TARVEX_BIN_DIR) + "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    const QString data = TARVEX_TEST_DATA_DIR;
    // The decimal-comma fixture has three samples per section and a fractional sample period,
    // hence the double comparison below.
    const CliRun ok = Info({"--json", data + "/measdata_comma.txt"});
    ASSERT_EQ(ok.status, 0) << ok.err.toStdString();
    const auto j = nlohmann::json::parse(ok.out.toStdString());
    ASSERT_EQ(j.at("files").size(), 1u);
    const auto& f = j["files"][0];
    EXPECT_EQ(f["pk_samples"], 3);
    EXPECT_EQ(f["qp_samples"], 3);
    EXPECT_DOUBLE_EQ(f["meastime_us"].get<double>(), 491.699);
    EXPECT_EQ(f["duration_s"], 2);
    EXPECT_EQ(f["disturbances"], 2);
    EXPECT_EQ(f["facts"]["COMPANY NAME"], "Comma Lab");
    EXPECT_EQ(f["facts"]["RESULT"], "PASSED");

    // Text form with a file of the wrong type second: the run ends with status 2, yet the good
    // file's block is still printed.
    const CliRun bad = Info({data + "/measdata_comma.txt", data + "/../CMakeLists.txt"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("Incorrect File Type!"));
    EXPECT_TRUE(bad.out.contains("PK samples     3"));

    // In JSON every entry of "files" has the documented keys; a file of the
    // wrong type is reported on stderr only.
    const CliRun badJson = Info({"--json", data + "/../CMakeLists.txt", data + "/measdata_comma.txt"});
    EXPECT_EQ(badJson.status, 2);
    EXPECT_TRUE(badJson.err.contains("Incorrect File Type!"));
    const auto jb = nlohmann::json::parse(badJson.out.toStdString());
    ASSERT_EQ(jb.size(), 2u);
    ASSERT_EQ(jb.at("files").size(), 1u);
    ASSERT_EQ(jb.at("errors").size(), 1u);
    EXPECT_NE(jb["errors"][0]["error"].get<std::string>().find("Incorrect File Type! line 1: expected"),
              std::string::npos);
    for (const char* key :
         {"file", "pk_samples", "qp_samples", "meastime_us", "duration_s", "disturbances", "facts"})
        EXPECT_TRUE(jb["files"][0].contains(key)) << key;
}

TEST(CliInfo, ADamagedFileIsReportedWithItsReason) {
    if (!QFile::exists(QString(TARVEX_BIN_DIR) + "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    QFile in(QString(TARVEX_TEST_DATA_DIR) + "/measdata_comma.txt");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // Drops one QP line, leaving the PK section with 3 values and the QP section with 2, the
    // mismatch named in the refusal.
    bytes.replace(" 40,3 \r\n", "");
    const QString path = QDir::temp().filePath("tarvex_info_cut.txt");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const CliRun r = Info({"--json", path});
    // Removed before the checks, so the file goes whatever they find.
    QFile::remove(path);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("tarvex-cli info: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the PK section holds 3 values and the QP section 2")) << r.err.toStdString();
    const auto j = nlohmann::json::parse(r.out.toStdString());
    // A damaged file adds no entry to files.
    EXPECT_EQ(j["files"].size(), 0u);
}

// A pipe or a device is no measurement file: refused at once, where the
// open would wait for a writer or the reading never end.
TEST(CliInfo, APipeOrADeviceIsRefusedAsNotARegularFile) {
    if (!QFile::exists(QString(TARVEX_BIN_DIR) + "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // /dev/zero would never run out of bytes, and the pipe has no writer, so an open of it would
    // block.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        QProcess p;
        p.start(QString(TARVEX_BIN_DIR) + "/tarvex-cli", {"info", path});
        const bool finished = p.waitForFinished(10000);
        // A run still going after 10 s is killed, so the test fails rather than leaving it behind.
        if (!finished) p.kill();
        ASSERT_TRUE(finished) << "still reading";
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(p.readAllStandardError(), "tarvex-cli info: " + path.toUtf8() + ": not a regular file\n");
    }
}

TEST(CliInfo, JsonForAFileNameThatIsNotUtf8StillEndsWithStatusTwo) {
    const std::string cli = std::string(TARVEX_BIN_DIR) + "/tarvex-cli";
    if (!QFile::exists(QString::fromStdString(cli))) GTEST_SKIP() << "tarvex-cli not built";
    // Passed as raw bytes through the shell: QProcess would re-encode the name.
    const std::string command = "'" + cli + "' info --json '/nonexistent/caf\xe9.txt' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads stdout until end of file; stderr went to /dev/null in the command.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    // pclose gives the wait status, so the exit code is taken through WIFEXITED and WEXITSTATUS.
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The output must still parse as JSON, with no entry for the missing file.
    EXPECT_EQ(nlohmann::json::parse(out).at("files").size(), 0u);
}

}  // namespace

// A header's text and a file's name may hold anything: terminal escape
// sequences (ESC, BEL, the C1 CSI) are shown as text by info and in the CSV
// of batch, never sent to the terminal as they are.
TEST(CliInfo, TerminalEscapesOfAHeaderAreShownNotRun) {
    if (!QFile::exists(QString(TARVEX_BIN_DIR) + "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    QFile in(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_pass.txt"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    // Puts ESC, BEL and the UTF-8 bytes of the C1 CSI into the company name. The literal is split
    // so that "31m" is not swallowed into the preceding hex escape.
    text.replace("COMPANY NAME : Test Lab",
                 "COMPANY NAME : \x1b]0;owned\x07\x1b[2J\xc2\x9b"
                 "31mLab");
    QTemporaryDir dir;
    // The file name carries an escape sequence too, so both info and the batch CSV must show it.
    const QString name = dir.filePath(QString::fromUtf8("esc\x1b[31m.txt"));
    QFile out(name);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    const CliRun info = Info({name});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    QProcess batch;
    // batch over the folder that holds only this file; its CSV goes to stdout.
    batch.start(QString(TARVEX_BIN_DIR) + "/tarvex-cli", {"batch", dir.path()});
    ASSERT_TRUE(batch.waitForFinished(60000));
    const QByteArray csv = batch.readAllStandardOutput();
    for (const QByteArray& shown : {info.out, csv}) {
        EXPECT_FALSE(shown.contains('\x1b')) << shown.toStdString();
        EXPECT_FALSE(shown.contains('\x07')) << shown.toStdString();
        EXPECT_FALSE(shown.contains("\xc2\x9b")) << shown.toStdString();
        // The name's ESC is shown as the four characters \x1B.
        EXPECT_TRUE(shown.contains("esc\\x1B[31m.txt")) << shown.toStdString();
    }
    EXPECT_TRUE(info.out.contains("COMPANY NAME: \\x1B]0;owned\\x07\\x1B[2J\\u009B31mLab"))
        << info.out.toStdString();
}
