// `tarvex-cli analyse` on the small measurement files of tests/fixtures: the JSON
// contract, exit codes, options and --save. Each file holds 10 s of samples
// (500 us) under a one-minute duration, so one click is 1/min.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "FileSizeLimit.h"
#include "FullDisk.h"
#include "TempEnv.h"
#include "base/RegistryStore.h"

namespace {

// The outcome of one run of the command-line tool: its exit code and everything it wrote to
// standard output and standard error, kept as raw bytes in std::string so JSON parsing and
// substring checks work on them directly.
struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

// Joins the compile-time test-data directory and a file name; the macro and "/" are adjacent
// literals, so they merge before QStringLiteral sees them. For example, Data("analyse_pass.txt")
// gives "<data dir>/analyse_pass.txt".
QString Data(const char* name) {
    return QStringLiteral(TARVEX_TEST_DATA_DIR "/") + name;
}

// Starts the built binary with "analyse" put before the given arguments and waits up to 60 s. A
// timeout only records a failure through EXPECT_TRUE; the function still returns whatever exit
// code and output Qt reports, so callers keep checking exitCode themselves.
CliResult RunAnalyse(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{"analyse"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// Parses standard output as ordered_json so the keys keep the order the tool wrote them, which
// JsonFollowsTheContract compares. nlohmann's parse throws on text that is not JSON, so call this
// only where stdout is expected to hold a JSON document, errors included.
nlohmann::ordered_json Json(const CliResult& r) {
    return nlohmann::ordered_json::parse(r.out);
}

// Each test gets a fresh TempEnv, built before the test body and destroyed after it; the settings
// tests write their stores through its Store() and look them up under its ConfigHome().
class CliAnalyse : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp skips the whole test body, so a checkout where the tool was not built
    // reports skipped tests rather than failures. Only the file's existence is checked.
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    }
    tarvex::test::TempEnv env;
};

}  // namespace

// A passing file gives exit 0, nothing on stderr, and one top-level key holding one channel. Exit
// 0 for PASSED and 1 for FAILED, as the failing fixture below shows, is the contract scripts rely
// on.
TEST_F(CliAnalyse, JsonFollowsTheContract) {
    const CliResult r = RunAnalyse({"--json", Data("analyse_pass.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const nlohmann::ordered_json j = Json(r);
    ASSERT_EQ(j.size(), 1u);
    ASSERT_EQ(j["channels"].size(), 1u);
    const nlohmann::ordered_json& c = j["channels"][0];
    // The expected keys in output order; any key added, dropped or moved changes the contract and
    // fails the comparison below.
    const std::vector<std::string> keys = {"channel",
                                           "file",
                                           "frequency_khz",
                                           "limit_dbuv",
                                           "samples",
                                           "clicks_10ms",
                                           "clicks_10_20ms",
                                           "clicks_20ms",
                                           "cont_dist",
                                           "click_rate",
                                           "lq",
                                           "clicks_above_lq",
                                           "upper_quartile",
                                           "rule600_used",
                                           "fridge_pairs",
                                           "longest_click_ms",
                                           "shortest_separation_ms",
                                           "overload",
                                           "status",
                                           "short_run",
                                           "qualifiers",
                                           "notes",
                                           "route",
                                           "warnings",
                                           "disturbances"};
    // Walks the object in its stored order, which ordered_json keeps as insertion order, to
    // collect the keys as the tool emitted them.
    std::vector<std::string> got;
    for (auto it = c.begin(); it != c.end(); ++it)
        got.push_back(it.key());
    EXPECT_EQ(got, keys);
    EXPECT_EQ(c["channel"], 1);
    EXPECT_EQ(c["file"], Data("analyse_pass.txt").toStdString());
    // 10 s of samples at 500 us each: 10 / 0.0005 = 20000.
    EXPECT_EQ(c["samples"], 20000);
    EXPECT_EQ(c["clicks_10ms"], 3);
    EXPECT_TRUE(c["clicks_10_20ms"].is_number_integer());
    EXPECT_TRUE(c["click_rate"].is_number());
    // Three clicks under a one-minute DURATION give a rate of 3 per minute.
    EXPECT_DOUBLE_EQ(c["click_rate"].get<double>(), 3);
    // With three clicks Lq lies 20 dB above L, the same step the --limit 57.4 test below relies
    // on: 66 + 20 = 86.
    EXPECT_DOUBLE_EQ(c["lq"].get<double>(), 86);
    EXPECT_TRUE(c["rule600_used"].is_boolean());
    EXPECT_EQ(c["status"], "PASSED");
    // The same flags as the N <= 5 passing route in the unit tests: N measured, only clicks, and
    // few enough to pass without the upper-quartile test.
    EXPECT_EQ(c["route"], nlohmann::ordered_json({0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43}));
    ASSERT_EQ(c["disturbances"].size(), 3u);
    // The first of the three disturbances: it starts at sample 2000 (1 s in) and lasts 5 ms, ten
    // samples of 500 us. Its rule of 0 means no exception rule was used for it.
    const nlohmann::ordered_json& d = c["disturbances"][0];
    EXPECT_EQ(d["type"], 0);
    EXPECT_EQ(d["start"], 2000);
    EXPECT_EQ(d["rule"], 0);
    EXPECT_DOUBLE_EQ(d["duration_ms"].get<double>(), 5);
    EXPECT_DOUBLE_EQ(d["separation_ms"].get<double>(), 2995);
}

// The failing fixture holds a continuous disturbance, so the exit code is 1 and the route is the
// one the unit tests give when a continuous disturbance fails the channel without the
// upper-quartile test.
TEST_F(CliAnalyse, FailedChannelAndOptionsOverTheFile) {
    CliResult r = RunAnalyse({"--json", Data("analyse_fail.txt")});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    nlohmann::ordered_json c = Json(r)["channels"][0];
    EXPECT_EQ(c["status"], "FAILED");
    EXPECT_EQ(c["cont_dist"], 1);
    EXPECT_EQ(c["clicks_10_20ms"], 1);
    EXPECT_EQ(c["route"], nlohmann::ordered_json({1, 2, 8, 12, 13, 16, 17, 18, 21, 22, 42}));

    // The limit comes from the option: above every burst, nothing is found.
    r = RunAnalyse({"--json", "--limit", "90", Data("analyse_fail.txt")});
    // With the limit above every burst nothing is detected, so the verdict turns to PASSED and the
    // exit code to 0.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    c = Json(r)["channels"][0];
    EXPECT_EQ(c["disturbances"].size(), 0u);

    // A PK margin lifts the threshold past the 80 dBuV click only.
    r = RunAnalyse({"--json", "--margin", "16", Data("analyse_fail.txt")});
    // The margin raises only the PK threshold, so the short click drops out while the continuous
    // disturbance, found otherwise, is still counted.
    c = Json(r)["channels"][0];
    EXPECT_EQ(c["clicks_10_20ms"], 0);
    EXPECT_EQ(c["cont_dist"], 1);

    // Ed. 5 classes the 12 ms click the same; N entered by the user replaces the rate.
    r = RunAnalyse(
        {"--json", "--edition", "5", "--n-type", "1", "--click-rate", "31", Data("analyse_fail.txt")});
    // An entered N of 31 takes the high-N route, the same flags as the N = 30 failing case of the
    // unit tests, and the reported rate is the entered one rather than the measured one.
    c = Json(r)["channels"][0];
    EXPECT_EQ(c["route"], nlohmann::ordered_json({1, 2, 8, 9, 10, 42}));
    EXPECT_DOUBLE_EQ(c["click_rate"].get<double>(), 31);
}

TEST_F(CliAnalyse, FourChannelsUseChannel2UnderInterpretation2) {
    const CliResult r =
        RunAnalyse({"--json", "--edition", "6", Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"),
                    Data("analyse4_ch3.txt"), Data("analyse4_ch4.txt")});
    // Four files make a four-channel run; the channels are numbered 1 to 4 in the order the files
    // are given.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::ordered_json ch = Json(r)["channels"];
    ASSERT_EQ(ch.size(), 4u);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(ch[n]["channel"], n + 1);
    EXPECT_DOUBLE_EQ(ch[1]["click_rate"].get<double>(), 8);
    EXPECT_EQ(ch[1]["clicks_20ms"], 8);
    // Under interpretation 2 channel 3 reports channel 2's rate, and its allowed number of clicks
    // above Lq is a quarter of channel 2's 8 clicks, so its one click above Lq still passes.
    EXPECT_DOUBLE_EQ(ch[2]["click_rate"].get<double>(), 8);  // channel 2's rate
    EXPECT_EQ(ch[2]["clicks_above_lq"], 1);
    EXPECT_DOUBLE_EQ(ch[2]["upper_quartile"].get<double>(), 2);  // channel 2's 8 clicks / 4
    EXPECT_EQ(ch[2]["status"], "PASSED");

    // One limit per channel: channel 3 raised above its click.
    const CliResult r2 =
        RunAnalyse({"--json", "--limit", "66,56,95,60", Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"),
                    Data("analyse4_ch3.txt"), Data("analyse4_ch4.txt")});
    // The comma list gives one limit per file in order; channel 3's 95 lies above its click, so it
    // shows no disturbances. A list whose length differs from the file count is refused below.
    EXPECT_EQ(Json(r2)["channels"][2]["disturbances"].size(), 0u);
}

TEST_F(CliAnalyse, BadUsageAndUnreadableInput) {
    // Builds two damaged inputs in a temporary folder: the first copy has its first 12 bytes
    // replaced by the 12 characters "Report Facts", which differs from the "REPORT FACTS" marker
    // the measurement format starts with only in case.
    QTemporaryDir dir;
    const QString wrongType = dir.filePath("wrong.txt");
    {
        QFile in(Data("analyse_pass.txt")), out(wrongType);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QByteArray bytes = in.readAll();
        bytes.replace(0, 12, "Report Facts");
        out.write(bytes);
    }
    const QString pass = Data("analyse_pass.txt");
    const QString cut = dir.filePath("cut.txt");
    {
        // The second copy keeps only the first half of the bytes, ending inside the PK section.
        QFile in(pass), out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        const QByteArray bytes = in.readAll();
        out.write(bytes.left(bytes.size() / 2));  // cut off in the PK values
    }
    // Each case is a usage or input error that must be refused before any analysis: wrong file
    // counts (only one or four files make a run), a missing or damaged file, an unknown edition, a
    // limit list not matching the files, a non-numeric limit, and a settings file that does not
    // exist.
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"cut short", {cut}},
        {"two files", {pass, pass}},
        {"five files", {pass, pass, pass, pass, pass}},
        {"missing file", {dir.filePath("missing.txt")}},
        {"wrong file type", {wrongType}},
        {"edition 8", {"--edition", "8", pass}},
        {"three limits for four channels", {"--limit", "1,2,3", pass, pass, pass, pass}},
        {"limit not a number", {"--limit", "abc", pass}},
        {"settings file missing", {"--settings", dir.filePath("none.ini"), pass}},
    };
    // For every case: exit 2, nothing on stdout, and stderr exactly one line. find('\n') gives the
    // first newline, which equals size() - 1 only when the sole newline is the last character; err
    // was checked non-empty, so size() - 1 is a valid index.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = RunAnalyse(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST_F(CliAnalyse, DamagedFilesAreRefusedWithTheirReasonAndNamesNeedNotBeUtf8) {
    QTemporaryDir dir;
    // Cutting the last 100 bytes leaves the QP section shorter than the PK section; the message
    // names the PK count, 20000, so the user sees which section is short.
    QFile in(Data("analyse_pass.txt"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile cut(dir.filePath("cut.txt"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() - 100));  // cut off in the QP values
    cut.close();
    CliResult r = RunAnalyse({"--json", cut.fileName()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the PK section holds 20000 values and the QP section"), std::string::npos) << r.err;
    // With --json even a refused file writes a JSON document holding "error" to stdout.
    EXPECT_TRUE(Json(r).contains("error"));

    // A name that is not UTF-8, passed as raw bytes through the shell.
    const std::string name = QFile::encodeName(dir.path()).toStdString() + "/caf\xe9.txt";
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), f);
        std::fclose(f);
    }
    // 2>&1 merges stderr into the stream read below, so any warning or error text would break the
    // JSON parse as well as the exit check.
    const std::string command = "'" TARVEX_BIN_DIR "/tarvex-cli' analyse --json '" + name + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads the pipe until fread returns 0 at end of stream.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    // pclose returns the command's wait status; 0 means it exited normally with code 0, the PASSED
    // case.
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(nlohmann::json::parse(out)["channels"][0]["status"], "PASSED");
}

TEST_F(CliAnalyse, SaveKeepsTheHeaderTextsOfTheInput) {
    QTemporaryDir dir;
    // --save writes a copy under the input's own file name into the given folder; the header texts
    // of the input must come through unchanged, with CRLF line ends.
    ASSERT_EQ(RunAnalyse({"--save", dir.path(), Data("analyse_pass.txt")}).exitCode, 0);
    QFile f(dir.filePath("analyse_pass.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    for (const char* line :
         {"COMPANY NAME : Test Lab\r\n", "DEVICE NAME : Test Device\r\n", "OPERATOR : Test\r\n",
          "OP.COND. : test\r\n", "TIME (BEGINNING OF MEASUREMENT) : 01.02.2025 09:00:00\r\n"})
        EXPECT_TRUE(text.contains(line)) << line;
    // The folder must hold only the saved file afterwards, so no temporary file from the writing
    // step is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"analyse_pass.txt"})
        << "no temporary file left";
}

TEST_F(CliAnalyse, TableIsTheDefaultOutput) {
    // Without --json the output is a text table whose labels are padded to one column; the checks
    // include that padding, so changing the label width breaks them.
    const CliResult r = RunAnalyse({Data("analyse_fail.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("Channel 1"), std::string::npos);
    EXPECT_NE(r.out.find("Continuous disturbances      1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Result                       FAILED"), std::string::npos) << r.out;
}

TEST_F(CliAnalyse, SettingsFileIsTheStartingPoint) {
    // A store with Ed. 5 and limit 90 for channel 1, written the way the program writes it.
    env.Store().SaveProgramSetting("MeasSettings", "FD_Type", "1");
    env.Store().SaveProgramSetting("MeasSettings\\ChannelSettings_1", "Limit_dBuV", "90");
    const QString ini = env.ConfigHome() + "/Norvik/Tarvex.ini";
    ASSERT_TRUE(QFile::exists(ini));

    CliResult r = RunAnalyse({"--json", "--settings", ini, Data("analyse_fail.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Json(r)["channels"][0]["disturbances"].size(), 0u);

    // Options override it.
    r = RunAnalyse({"--json", "--settings", ini, "--limit", "66", Data("analyse_fail.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Json(r)["channels"][0]["cont_dist"], 1);
}

// A settings file that is not one, or holds a value that does not read, is
// refused with its line, key and value (or section): never the defaults in
// its place.
TEST_F(CliAnalyse, ASettingsFileThatIsNoneIsRefusedNamingWhatIsWrong) {
    // Every malformed settings file must be refused with exit 2 and a message naming file, line,
    // key, value or section; falling back to defaults silently is what the test rules out.
    QTemporaryDir dir;
    // binary.ini is built with an explicit length of 22 so the NUL and the two control bytes are
    // kept: "[MeasSettings]\nN=0\n" is 19 bytes, so the NUL sits at index 19, the byte the message
    // names. 1e999 overflows a double and so counts as no number.
    const struct {
        const char* name;
        QByteArray text;
        std::string message;
    } cases[] = {
        {"binary.ini", QByteArray("[MeasSettings]\nN=0\n\0\x01\x02", 22), "binary data (byte 19)"},
        {"meas.ini", "REPORT FACTS\r\n----\r\nLIMIT : 66 [dBuV]\r\n",
         "a measurement file, not a settings file"},
        {"limit.ini", "[MeasSettings]\nChannelSettings_1\\Limit_dBuV=abc\n",
         "limit.ini:2: ChannelSettings_1\\Limit_dBuV=abc: \"abc\" is not a number"},
        {"group.ini", "[MeasSettings\\ChannelSettings_1]\nLimit_dBuV=1e999\n",
         "group.ini:2: Limit_dBuV=1e999: \"1e999\" is not a number"},
        {"flag.ini", "[MeasSettings]\nDenanLaw=maybe\n",
         "flag.ini:2: DenanLaw=maybe: \"maybe\" is not True or False"},
        {"section.ini", "[MeasSetings]\nFD_Type=1\n", "section.ini:1: section [MeasSetings] is none of"},
        {"line.ini", "[MeasSettings]\nFD_Type 1\n", "line.ini:2: \"FD_Type 1\" is no setting (key=value)"},
        {"empty.ini", "\n\n", "empty.ini: holds no settings"},
    };
    // Each bad file is fed to analyse, list and measure, since all three read the settings file.
    // Measure gets a local resource and an output path, and the expected text is the settings
    // message, not anything about the resource.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        for (const char* command : {"analyse", "list", "measure"}) {
            QProcess p;
            QStringList args = {command, "--settings", f.fileName()};
            if (std::string(command) == "measure") {
                args << "--resource"
                     << "TCPIP::127.0.0.1::1::SOCKET"
                     << "--out" << dir.filePath("out");
            } else {
                args << Data("analyse_fail.txt");
            }
            p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
            ASSERT_TRUE(p.waitForFinished(60000));
            const std::string err = p.readAllStandardError().toStdString();
            EXPECT_EQ(p.exitCode(), 2) << command << ": " << err;
            EXPECT_NE(err.find(c.message), std::string::npos) << command << ": " << err;
        }
    }
    // The store the program writes is a settings file.
    env.Store().SaveProgramSetting("MeasSettings", "FD_Type", "1");
    env.Store().SaveProgramSetting("MeasSettings\\ChannelSettings_1", "Limit_dBuV", "90");
    env.Store().SaveProgramSetting("Startup", "VisaAddr", "TCPIP::1.2.3.4::INSTR");
    const CliResult r =
        RunAnalyse({"--settings", env.ConfigHome() + "/Norvik/Tarvex.ini", Data("analyse_fail.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The temporary folder fills up while the file is loaded: half of it would
// analyse to a verdict of its own (PASSED for a failing measurement). The
// load stops there, nothing is analysed, and one line names the folder and
// the system's reason.
TEST_F(CliAnalyse, AFullTemporaryFolderStopsTheLoadWithExitTwo) {
    // TMPDIR points the tool's sample files into a fresh folder, and the process gets a file-size
    // limit of 40000 so writing them fails partway through the load.
    QTemporaryDir temp;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TMPDIR", temp.path());
    p.setProcessEnvironment(e);
    tarvex::test::LimitFileSizeOf(p, 40000);  // half of the file's samples
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"analyse", "--json", Data("analyse_fail.txt")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = p.readAllStandardOutput().toStdString();
    const std::string err = p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 2) << out;
    // The message names the run's own folder inside the temporary folder and the system text for
    // EFBIG, the error a write past the file-size limit returns.
    EXPECT_NE(err.find("the sample files in " + temp.path().toStdString() + "/tarvex-cli-"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(std::string("cannot be written: ") + std::strerror(EFBIG)), std::string::npos) << err;
    // All of it on exactly one line of stderr.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Stdout still carries a JSON document, holding "error" and no "channels", so no half-loaded
    // channel gets a verdict.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(out);
    EXPECT_FALSE(j.contains("channels")) << out;
    EXPECT_TRUE(j.contains("error"));
}

TEST_F(CliAnalyse, SaveWritesTheAnalysisIntoTheFiles) {
    QTemporaryDir dir;
    // The saved copy carries the new analysis in its header lines, CRLF-terminated like the rest
    // of the format.
    const CliResult r = RunAnalyse({"--json", "--save", dir.path(), Data("analyse_fail.txt")});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    const QString saved = dir.filePath("analyse_fail.txt");
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("CONT.DIST. : 1\r\n"));
    EXPECT_TRUE(text.contains("RESULT : FAILED\r\n"));
    EXPECT_TRUE(text.contains("Lq : 95.5\r\n"));

    // The archived file analyses to the same figures.
    const CliResult again = RunAnalyse({"--json", saved});
    nlohmann::ordered_json archived = Json(again), original = Json(r);
    archived["channels"][0].erase("file");  // the fields that name files
    original["channels"][0].erase("file");
    original["channels"][0].erase("saved");
    EXPECT_EQ(archived, original);

    // Never over the input itself.
    const CliResult same = RunAnalyse({"--save", QString(TARVEX_TEST_DATA_DIR), Data("analyse_fail.txt")});
    EXPECT_EQ(same.exitCode, 2);
}

namespace {

// A small measurement file in the program's format: `pk` and `qp` one value
// per line, at `meastime` us, with the given DURATION text.
QString WriteMeasurement(const QString& path, const std::vector<float>& pk, const std::vector<float>& qp,
                         const char* duration = "0:00:10", const char* meastime = "500") {
    // Builds a file in the measurement format: header fields as "KEY : value" lines ending in
    // CRLF, the PK count on its own line, then each value with a space on both sides. The QP
    // section has no count line of its own.
    QByteArray text = "REPORT FACTS\r\n----------------------------\r\n";
    const char* header[] = {"COMPANY NAME : Lab",
                            "DEVICE NAME : Dev",
                            "OPERATOR : Op",
                            "OP.COND. : c",
                            "COMMENT : ",
                            "TIME (BEGINNING OF MEASUREMENT) : 01.02.2025 09:00:00",
                            "LIMIT : 66 [dBuV]",
                            "Lq : 0.0",
                            "600msRule Used ? False",
                            "Number of refrigerator rule use : 0",
                            "CLICKS < 10MS : 0",
                            "CLICKS 10MS - 20MS : 0",
                            "CLICKS > 20MS : 0",
                            "CLICKS > Lq (NUMBER) : 0",
                            "CLICKS > Lq (PERCENT) : 0",
                            "CONT.DIST. : 0",
                            "OVERLOAD : False",
                            "MISREPRESENTATION : False",
                            "FREQUENCY : 150 [kHz]"};
    for (const char* line : header)
        text += QByteArray(line) + "\r\n";
    // MEASTIME and DURATION come from the arguments, so tests can make files whose period or
    // duration differs from their samples or from other files.
    text += QByteArray("MEASTIME : ") + meastime + " [us]\r\nDURATION : " + duration + "\r\n";
    text +=
        "CLICK RATE : 0.00\r\nRESULT : PASSED\r\nTYPE AND POSITION OF DISTURBANCES\r\n"
        "----------------------------\r\nPK-VALUES\r\n " +
        QByteArray::number(static_cast<qulonglong>(pk.size())) + " \r\n----------------------------\r\n";
    // QByteArray::number on a float goes through its double overload with six significant digits,
    // so values such as 30.5 or 20.25 are written exactly.
    for (float v : pk)
        text += " " + QByteArray::number(v) + " \r\n";
    text += "QP-VALUES\r\n----------------------------\r\n";
    for (float v : qp)
        text += " " + QByteArray::number(v) + " \r\n";
    // WriteOnly truncates an existing file; the QFile destructor closes and flushes it on return,
    // and the path is returned so the result can go straight into a run.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// 10 s at 500 us on a floor of 30 dBuV, with bursts {start sample, samples, PK level} (QP 10 dB lower).
void Trace(std::vector<float>& pk, std::vector<float>& qp, std::initializer_list<std::array<int, 3>> bursts) {
    // 20000 samples at a 30 dBuV floor for both detectors. Each burst sets PK to its level and QP
    // 10 dB lower; for example, {2000, 10, 80} makes samples 2000 to 2009 80/70, a 5 ms click 1 s
    // in.
    pk.assign(20000, 30);
    qp.assign(20000, 30);
    for (const auto& b : bursts) {
        for (int i = b[0]; i < b[0] + b[1]; ++i) {
            pk[i] = static_cast<float>(b[2]);
            qp[i] = static_cast<float>(b[2] - 10);
        }
    }
}

}  // namespace

TEST_F(CliAnalyse, OptionsAreCheckedAsTheSettingsPagesCheckThem) {
    QTemporaryDir dir;
    const QString pass = Data("analyse_pass.txt");
    const QString ini = dir.filePath("settings.ini");
    {
        // The QSettings object lives in its own block so its destructor writes the file to disk
        // before the tool reads it; "/" in the key makes nested groups, and 150 is outside the 0
        // to 100 range the message gives.
        QSettings store(ini, QSettings::IniFormat);
        store.setValue("MeasSettings/ChannelSettings_1/dblChannelCorrection", "150");
    }
    // Each option is checked against the same ranges and texts as the settings pages, along with
    // the rules tying --n-type and --click-rate together, the fixed frequencies of four-channel
    // mode, and --settings-from-files refusing other setting options.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--limit", "200.5", pass}, "--limit: 200.5: Invalid value for limit!; Valid values: 0 - 200"},
        {{"--margin", "-101", pass},
         "--margin: -101: Invalid value for Margin of PK Detector!; Valid values: -100 - +100"},
        {{"--n-type", "1", "--click-rate", "1001", pass},
         "--click-rate: 1001: Invalid value for click rate!; Valid values: 0 - 1000"},
        {{"--frequency", "0", pass},
         "--frequency: 0: Invalid value for frequency!; Valid values: 9 - 3000000 (whole kHz)"},
        {{"--edition", "6.5", pass},
         "--edition: \"6.5\": Invalid CISPR 14-1 edition!; Valid values: 5, 6, 7"},
        {{"--frequency", "500", Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"), Data("analyse4_ch3.txt"),
          Data("analyse4_ch4.txt")},
         "--frequency: in four-channel mode each channel has its fixed frequency"},
        {{"--settings", ini, pass}, "Invalid value for Channel Correction!; Valid values: 0 - 100"},
        // N entered or derived needs its rate, and a rate needs N entered or derived.
        {{"--n-type", "1", pass}, "--n-type 1: N is entered or derived, give it with --click-rate"},
        {{"--n-type", "2", pass}, "(--n-type 1 or 2 and --click-rate go together)"},
        {{"--click-rate", "5", pass},
         "--click-rate: N is measured (--n-type 0), so a rate given would be ignored"},
        {{"--n-type", "0", "--click-rate", "5", pass}, "--click-rate: N is measured (--n-type 0)"},
        {{"--max-clicks-above-lq", "-1", pass}, "--max-clicks-above-lq: -1: a number of clicks, 0 or more"},
        {{"--settings-from-files", "--limit", "60", pass}, "--settings-from-files takes each channel's"},
    };
    // Every refusal exits 2, starts stderr with the command's own prefix, and repeats the same
    // text as the only key, "error", of the JSON on stdout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult r = RunAnalyse(QStringList{"--json"} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("tarvex-cli analyse: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Scripts get the same text as JSON.
        const nlohmann::ordered_json j = Json(r);
        EXPECT_EQ(j.size(), 1u);
        EXPECT_NE(j["error"].get<std::string>().find(c.message), std::string::npos) << r.out;
    }
    // A parse error of the options is reported the same way.
    const CliResult parse = RunAnalyse({"--json", "--click-rate", "abc", pass});
    EXPECT_EQ(parse.exitCode, 2);
    EXPECT_EQ(parse.err.rfind("tarvex-cli analyse: ", 0), 0u) << parse.err;
    EXPECT_TRUE(Json(parse).contains("error"));
}

TEST_F(CliAnalyse, FourFilesOfDifferentMeasurementsAreRefused) {
    QTemporaryDir dir;
    std::vector<float> pk, qp;
    // One 5 ms click on the floor; four files are built from these samples, differing only in
    // MEASTIME or DURATION.
    Trace(pk, qp, {{2000, 10, 80}});
    const QString a = WriteMeasurement(dir.filePath("a.txt"), pk, qp);
    const QString b = WriteMeasurement(dir.filePath("b.txt"), pk, qp);
    const QString period = WriteMeasurement(dir.filePath("period.txt"), pk, qp, "0:00:10", "491.699");
    const QString duration = WriteMeasurement(dir.filePath("duration.txt"), pk, qp, "0:01:00");
    // Four files that agree are one measurement and are analysed; only a usage or input error
    // gives exit 2.
    CliResult r = RunAnalyse({"--json", a, b, b, b});
    EXPECT_NE(r.exitCode, 2) << r.err;

    // The first file sets the period and duration the others are compared against, so the messages
    // name the odd file's value and the first file's.
    r = RunAnalyse({a, b, period, b});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("MEASTIME 491.699 us differs from 500 us"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    r = RunAnalyse({a, duration, b, b});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("DURATION 0:01:00 differs from 0:00:10"), std::string::npos) << r.err;
}

TEST_F(CliAnalyse, WhatTheRulesAllowIsSaidNotPassedOverSilently) {
    QTemporaryDir dir;
    std::vector<float> pk, qp;
    // Above the limit from the first sample for 1 s: never a click, yet PASSED.
    Trace(pk, qp, {{0, 2000, 90}});
    const QString start = WriteMeasurement(dir.filePath("start.txt"), pk, qp);
    // 10 s held under a minute's DURATION, and no data time at all.
    Trace(pk, qp, {{2000, 10, 80}});
    // 20000 samples x 500 us is 10 s, while the DURATION says a minute; the next file records no
    // data time at all.
    const QString longer = WriteMeasurement(dir.filePath("longer.txt"), pk, qp, "0:01:00");
    const QString none = WriteMeasurement(dir.filePath("none.txt"), pk, qp, "0:00:00");
    const QString clean = WriteMeasurement(dir.filePath("clean.txt"), pk, qp);

    const struct {
        QString file;
        const char* warning;  // nullptr: none
    } cases[] = {
        {start, "the limit for continuous disturbances is exceeded and must be assessed"},
        {longer, "DURATION 0:01:00 differs from the 20000 samples x 500 us = 10 s held"},
        {none, "no data time was recorded"},
        {clean, nullptr},
    };
    // Each file runs twice, with and without --json, and both must give the same exit code. In
    // JSON mode the warning lives only in the channel's "warnings" and stderr stays empty; in text
    // mode it goes to stderr with a "warning: " prefix.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const CliResult json = RunAnalyse({"--json", c.file});
        const nlohmann::ordered_json all = Json(json);
        const nlohmann::ordered_json& warnings = all["channels"][0]["warnings"];
        EXPECT_TRUE(json.err.empty()) << json.err;
        const CliResult text = RunAnalyse({c.file});
        EXPECT_EQ(text.exitCode, json.exitCode);
        if (c.warning == nullptr) {
            EXPECT_TRUE(warnings.empty()) << warnings.dump();
            EXPECT_TRUE(text.err.empty()) << text.err;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << warnings.dump();
        EXPECT_NE(warnings[0].get<std::string>().find(c.warning), std::string::npos) << warnings[0];
        EXPECT_NE(text.err.find("tarvex-cli analyse: warning: "), std::string::npos) << text.err;
        EXPECT_NE(text.err.find(c.warning), std::string::npos) << text.err;
    }
}

// Samples without any data time behind them: no verdict, exit 2, nothing
// saved that could be read as PASSED.
TEST_F(CliAnalyse, NoDataTimeGivesNoVerdict) {
    QTemporaryDir dir;
    std::vector<float> pk, qp;
    // No bursts at all, under a DURATION of zero.
    Trace(pk, qp, {});
    const QString none = WriteMeasurement(dir.filePath("none.txt"), pk, qp, "0:00:00");
    const CliResult json = RunAnalyse({"--json", none});
    // With no data time there is no verdict: status NO_DATA and exit 2, neither 0 nor 1.
    EXPECT_EQ(json.exitCode, 2) << json.err;
    const nlohmann::ordered_json all = Json(json);
    const nlohmann::ordered_json& c = all["channels"][0];
    EXPECT_EQ(c["status"], "NO_DATA");
    EXPECT_NE(c["warnings"][0].get<std::string>().find("No data: no data time was recorded"),
              std::string::npos);
    const CliResult text = RunAnalyse({none});
    EXPECT_EQ(text.exitCode, 2);
    // The text output must not hold PASSED or FAILED anywhere, not even in the route words, so a
    // script searching for a verdict word cannot misread it.
    EXPECT_NE(text.out.find("No data"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("PASSED"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("FAILED"), std::string::npos) << "no verdict in the route either: " << text.out;
    // --save writes nothing for such a file, so no archived file can be read later as PASSED.
    const CliResult save = RunAnalyse({"--save", dir.filePath("saved"), none});
    EXPECT_EQ(save.exitCode, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("saved/none.txt"))) << "no file of no verdict";
}

TEST_F(CliAnalyse, JsonNumbersOf32BitFieldsAreTheirShortestText) {
    // Lq = 57.4 + 20 = 77.4, held as a 32-bit float.
    const CliResult r = RunAnalyse({"--json", "--limit", "57.4", Data("analyse_pass.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"lq\": 77.4,"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("77.400"), std::string::npos) << r.out;
    // An integral rate is still printed with ".0", keeping its JSON type a floating-point number.
    EXPECT_NE(r.out.find("\"click_rate\": 3.0,"), std::string::npos) << r.out;
}

TEST_F(CliAnalyse, TheTextTableGivesTheRouteInWords) {
    // The table spells out the decision route as numbered steps; the words for the passing fixture
    // cover measured N, N < 30, only clicks, the short-click pattern and N <= 5.
    CliResult r = RunAnalyse({Data("analyse_pass.txt")});
    EXPECT_NE(r.out.find("Route                        1. N from the measured clicks\n"), std::string::npos)
        << r.out;
    for (const char* step :
         {"2. N < 30\n", "3. only clicks: no exception rule needed\n", "4. short-click pattern, N = 3.00\n",
          "5. N <= 5: PASSED\n", "6. verdict: PASSED\n"})
        EXPECT_NE(r.out.find(step), std::string::npos) << step << "\n" << r.out;
    r = RunAnalyse({Data("analyse_fail.txt")});
    EXPECT_NE(r.out.find("not only clicks: the refrigerator and 600 ms rules applied"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("disturbances other than clicks remain after the exceptions: FAILED"),
              std::string::npos);
    // An entered N of 2 changes the first step's words; the limit of 40 is given along with it.
    r = RunAnalyse({"--n-type", "1", "--click-rate", "2", "--limit", "40", Data("analyse_pass.txt")});
    EXPECT_NE(r.out.find("N entered by the user"), std::string::npos) << r.out;
}

TEST_F(CliAnalyse, SaveRefusesTwoInputsOfOneNameBeforeWritingAnything) {
    // Two inputs named ch.txt in different folders would land on one name in the output folder.
    QTemporaryDir dir, out;
    ASSERT_TRUE(QDir(dir.path()).mkpath("other"));
    const QString a = dir.filePath("ch.txt"), b = dir.filePath("other/ch.txt");
    ASSERT_TRUE(QFile::copy(Data("analyse4_ch1.txt"), a) && QFile::copy(Data("analyse4_ch2.txt"), b));
    const CliResult r =
        RunAnalyse({"--save", out.path(), a, b, Data("analyse4_ch3.txt"), Data("analyse4_ch4.txt")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("would both be saved as ch.txt"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    // The clash is found before anything is written: the output folder stays empty and stdout
    // stays empty.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(CliAnalyse, SigtermAndCtrlCStopCleanlyAndRemoveTheSampleFiles) {
    QTemporaryDir dir;
    // Long enough that the run is still loading when the signal comes.
    std::vector<float> pk(1500000, 30.5f), qp(1500000, 20.25f);
    const QString big = WriteMeasurement(dir.filePath("big.txt"), pk, qp, "0:12:30");
    // Runs once for SIGTERM and once for SIGINT, each with its own temporary folder so leftovers
    // of one run cannot count for the other.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString temp = dir.filePath(QString("tmp%1").arg(signal));
        ASSERT_TRUE(QDir().mkpath(temp));
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("TMPDIR", temp);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"analyse", big});
        ASSERT_TRUE(p.waitForStarted());
        // Stopped as soon as its sample files exist, so the signal surely
        // comes while it works.
        QElapsedTimer clock;
        clock.start();
        bool working = false;
        // Polls the temporary folder every 200 us, for at most 20 s or until the process ends, for
        // files whose names start with PKValues, which shows that loading has begun.
        while (!working && clock.elapsed() < 20000 && p.state() == QProcess::Running) {
            QDirIterator it(temp, {"PKValues*"}, QDir::Files, QDirIterator::Subdirectories);
            working = it.hasNext();
            if (!working) QThread::usleep(200);
        }
        // The process is stopped with SIGSTOP first, so the signal is left pending while it is
        // frozen mid-load and is acted on as soon as SIGCONT resumes it.
        ASSERT_TRUE(working) << "the sample files never appeared";
        ::kill(static_cast<pid_t>(p.processId()), SIGSTOP);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ::kill(static_cast<pid_t>(p.processId()), SIGCONT);
        ASSERT_TRUE(p.waitForFinished(30000));
        // A normal exit with 128 plus the signal number, rather than death by the signal, shows
        // the tool caught the signal, cleaned up and exited on its own.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        // The temporary folder must be empty afterwards. gtest evaluates the streamed message only
        // on failure, so left.next() runs only when an entry is really there.
        QDirIterator left(temp, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        EXPECT_FALSE(left.hasNext()) << "left behind: " << left.next().toStdString();
    }
}

// The example that `make run` analyses says in its header what its analysis gives.
TEST_F(CliAnalyse, TheBundledExampleStoresItsOwnAnalysis) {
    // The example shipped with the sources must analyse without warnings, and its stored header
    // facts must match what the analysis gives now.
    const QString example = QStringLiteral(TARVEX_SOURCE_DIR "/resources/examples/example_one_channel.txt");
    const CliResult r = RunAnalyse({"--json", example});
    ASSERT_NE(r.exitCode, 2) << r.err;
    const nlohmann::ordered_json c = Json(r)["channels"][0];
    EXPECT_TRUE(c["warnings"].empty()) << c["warnings"].dump();
    QProcess p;
    // The info command reads back the header facts. The rate is compared with two decimals, Lq
    // with one, and the counts as plain integers, which is how the header stores them.
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"info", "--json", example});
    ASSERT_TRUE(p.waitForFinished(60000));
    const nlohmann::ordered_json facts =
        nlohmann::ordered_json::parse(p.readAllStandardOutput().toStdString())["files"][0]["facts"];
    auto fixed = [](double v, int decimals) { return QString::number(v, 'f', decimals).toStdString(); };
    EXPECT_EQ(facts["RESULT"], c["status"]);
    EXPECT_EQ(facts["CLICK RATE"], fixed(c["click_rate"].get<double>(), 2));
    EXPECT_EQ(facts["Lq"], fixed(c["lq"].get<double>(), 1));
    EXPECT_EQ(facts["CLICKS < 10MS"], std::to_string(c["clicks_10ms"].get<int>()));
    EXPECT_EQ(facts["CLICKS 10MS - 20MS"], std::to_string(c["clicks_10_20ms"].get<int>()));
    EXPECT_EQ(facts["CLICKS > 20MS"], std::to_string(c["clicks_20ms"].get<int>()));
    EXPECT_EQ(facts["CONT.DIST."], std::to_string(c["cont_dist"].get<int>()));
    EXPECT_EQ(facts["CLICKS > Lq (NUMBER)"], std::to_string(c["clicks_above_lq"].get<int>()));
}

// A file measured at 1.4 MHz with 56 dBuV analysed with the defaults: the
// difference is said; --settings-from-files takes the file's values.
TEST_F(CliAnalyse, FrequencyAndLimitOfTheFileAreNotPassedOverSilently) {
    QTemporaryDir dir;
    // Copies a fixture while rewriting its FREQUENCY and LIMIT lines. Both the 150 kHz and the 500
    // kHz texts are tried, because the fixtures hold either; a text that is absent is left alone.
    auto copy = [&](const char* from, const QString& name, const QByteArray& frequency,
                    const QByteArray& limit) {
        QFile in(Data(from));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray text = in.readAll();
        text.replace(QByteArray("FREQUENCY : 150 [kHz]"), "FREQUENCY : " + frequency + " [kHz]");
        text.replace(QByteArray("FREQUENCY : 500 [kHz]"), "FREQUENCY : " + frequency + " [kHz]");
        text.replace(QByteArray("LIMIT : 66 [dBuV]"), "LIMIT : " + limit + " [dBuV]");
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return out.fileName();
    };
    const QString file = copy("analyse_fail.txt", "ch3_1400kHz.txt", "1400", "56");
    const QString ch2 = copy("analyse4_ch2.txt", "ch2.txt", "500", "60");
    const QString ch3 = Data("analyse4_ch3.txt");
    const std::string said =
        "the file says FREQUENCY 1400 kHz and LIMIT 56 dBuV, the analysis used 150 kHz and 66 dBuV; "
        "--settings-from-files takes the file's";
    // The four ways of running on the 1.4 MHz file: defaults warn about both values,
    // --settings-from-files or both options given take them with no warning, and --limit alone
    // still warns about the frequency.
    const struct {
        QStringList args;
        int exitCode;
        const char* said;  // in the channel's warnings; nullptr: nothing said
        double frequency, limit;
    } cases[] = {
        {{file}, 1, said.c_str(), 150, 66},
        {{"--settings-from-files", file}, 1, nullptr, 1400, 56},
        {{"--frequency", "1400", "--limit", "56", file}, 1, nullptr, 1400, 56},
        {{"--limit", "56", file}, 1, "the file says FREQUENCY 1400 kHz, the analysis used 150 kHz", 150, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = RunAnalyse(QStringList{"--json"} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const nlohmann::ordered_json channel = Json(r)["channels"][0];
        EXPECT_EQ(channel["frequency_khz"].get<double>(), c.frequency);
        EXPECT_EQ(channel["limit_dbuv"].get<double>(), c.limit);
        const std::string warnings = channel["warnings"].dump();
        // "the file says" must first appear exactly where the expected text starts, or not at all
        // when nothing is to be said, so a second, different mismatch warning would also be
        // caught.
        EXPECT_EQ(warnings.find("the file says"), c.said ? warnings.find(c.said) : std::string::npos)
            << warnings;
        if (c.said) {
            const CliResult text = RunAnalyse(c.args);
            // In text mode the same warning reaches stderr, prefixed with the file path.
            EXPECT_NE(text.err.find("tarvex-cli analyse: warning: " + file.toStdString() + ": " + c.said),
                      std::string::npos)
                << text.err;
        }
    }
    // Four channels keep their fixed frequencies: a file of another one is
    // in the wrong place; its limit is taken.
    const QString ch1 = Data("analyse4_ch1.txt"), ch4 = Data("analyse4_ch4.txt");
    // In four-channel mode --settings-from-files takes each file's limit, here 60 for channel 2,
    // while the frequencies stay fixed per channel.
    CliResult r = RunAnalyse({"--json", "--settings-from-files", ch1, ch2, ch3, ch4});
    ASSERT_NE(r.exitCode, 2) << r.err;
    EXPECT_EQ(Json(r)["channels"][1]["limit_dbuv"].get<double>(), 60);
    // With channels 2 and 3 swapped, the 1.4 MHz file lands on channel 2's fixed 500 kHz, and the
    // run is refused with a message asking for the files in channel order.
    r = RunAnalyse({"--settings-from-files", ch1, ch3, ch2, ch4});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(
        r.err.find(ch3.toStdString() + ": FREQUENCY 1400 [kHz], but channel 2 of the four-channel mode is "
                                       "500 kHz: give the files in the order of the channels"),
        std::string::npos)
        << r.err;
}

// --save writes complete files or none, and never over a file: an earlier
// one of the name (a measurement of another run, or anything else) stays,
// the new file takes the next free name; a full disk is an error that leaves
// nothing partial.
TEST_F(CliAnalyse, SaveNeverReplacesAFileAndNeverLeavesAPartialOne) {
    const QString input = Data("analyse_fail.txt");
    QFile in(input);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray measurement = in.readAll();
    // Each case sets what sits at the input's name in the output folder beforehand and whether the
    // disk is full. An earlier file of any kind makes the new file go to the next free name, "_2".
    const struct {
        const char* name;
        QByteArray before;  // at analyse_fail.txt before; empty: nothing there
        bool fullDisk;
        int exitCode;
        const char* writtenAs;  // where the new file goes, or would have gone
    } cases[] = {
        {"nothing there", {}, false, 1, "analyse_fail.txt"},
        {"an earlier measurement file", measurement, false, 1, "analyse_fail_2.txt"},
        {"another kind of file", "notes of the lab\n", false, 1, "analyse_fail_2.txt"},
        {"a full disk, an earlier file", measurement, true, 2, "analyse_fail_2.txt"},
        {"a full disk, nothing there", {}, true, 2, "analyse_fail.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The full-disk cases run only where such a disk can be set up; FullDisk supplies the
        // environment for the process.
        if (c.fullDisk && !tarvex::test::HaveFullDisk()) continue;
        QTemporaryDir out;
        const QString earlier = out.filePath("analyse_fail.txt"), target = out.filePath(c.writtenAs);
        if (!c.before.isEmpty()) {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        QProcess p;
        if (c.fullDisk) p.setProcessEnvironment(tarvex::test::FullDisk(out.path(), 2000));
        // --limit 70 makes the saved header differ from the input's 66, so the new analysis can be
        // told apart from the earlier file.
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
                {"analyse", "--limit", "70", "--save", out.path(), input});
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string err = p.readAllStandardError().toStdString();
        const std::string stdOut = p.readAllStandardOutput().toStdString();
        EXPECT_EQ(p.exitCode(), c.exitCode) << err;
        QStringList expected;
        if (!c.before.isEmpty()) expected << "analyse_fail.txt";
        if (c.fullDisk) {
            // With a full disk, stderr is exactly one line naming the target path, and stdout is
            // empty, since a result is not printed when the file asked for could not be written.
            EXPECT_EQ(err, "tarvex-cli analyse: " + target.toStdString() +
                               ": cannot be written: No space left on device\n");
            EXPECT_TRUE(stdOut.empty()) << "no result without the file asked for: " << stdOut;
        } else {
            EXPECT_NE(stdOut.find("Measurement file written to " + target.toStdString() + "\n"),
                      std::string::npos)
                << stdOut;
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("LIMIT : 70 [dBuV]\r\n")) << "the new analysis";
            expected << c.writtenAs;
        }
        if (!c.before.isEmpty()) {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.before) << "the earlier file stays as it was";
        }
        // removeDuplicates keeps the expected list right should the earlier file's name and the
        // written name ever be the same. Listing includes hidden files, so a leftover temporary
        // file would show up as an extra entry.
        expected.removeDuplicates();
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected)
            << "nothing partial";
    }
}

// Beside the verdict, what it stands on, from the file alone: too short an
// observation (fewer than 40 clicks in less than two hours), a level above L
// from the first sample; a six-minute test with 200 clicks needs neither.
TEST_F(CliAnalyse, QualifiersSayWhatTheVerdictStandsOn) {
    QTemporaryDir dir;
    // `seconds` on a 30 dBuV floor, `clicks` 5 ms clicks spread over it, the
    // first `above` samples at 90 dBuV.
    auto write = [&](const char* name, int seconds, int clicks, int above, const char* duration) {
        const int n = seconds * 2000;
        std::vector<float> pk(static_cast<std::size_t>(n), 30), qp(static_cast<std::size_t>(n), 30);
        std::fill_n(pk.begin(), above, 90.0f);
        std::fill_n(qp.begin(), above, 80.0f);
        const int first = above + 4000, step = clicks > 0 ? (n - first - 4000) / clicks : 0;
        for (int c = 0; c < clicks; ++c) {
            std::fill_n(pk.begin() + first + c * step, 10, 80.0f);
            std::fill_n(qp.begin() + first + c * step, 10, 70.0f);
        }
        return WriteMeasurement(dir.filePath(name), pk, qp, duration);
    };
    // short.txt has 8 clicks in 30 s, under both 40 clicks and two hours, so the observation is
    // incomplete. long.txt has 200 clicks, enough. start.txt has 2000 samples (1 s) above L at the
    // start. floor.txt, with its limit below the 30 dBuV floor, is above L for the whole 30 s.
    const struct {
        QString file;
        QStringList options;
        std::vector<std::string> qualifiers;
        const char* note;  // of the first qualifier
    } cases[] = {
        {write("short.txt", 30, 8, 0, "0:00:30"),
         {},
         {"observation_incomplete"},
         "8 of 40 clicks in 0:00:30 of 2:00:00"},
        {write("long.txt", 360, 200, 0, "0:06:00"), {}, {}, nullptr},
        {write("start.txt", 360, 200, 2000, "0:06:00"),
         {},
         {"above_limit_at_start"},
         "above L (66 dBuV) from the first sample for 1 s"},
        // A limit below the floor: above L from the first sample to the last.
        {write("floor.txt", 30, 0, 0, "0:00:30"),
         {"--limit", "20"},
         {"above_limit_at_start", "observation_incomplete"},
         "from the first sample for 30 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const CliResult r = RunAnalyse(QStringList{"--json"} + c.options + QStringList{c.file});
        ASSERT_NE(r.exitCode, 2) << r.err;
        const nlohmann::ordered_json ch = Json(r)["channels"][0];
        // "qualifiers" lists the names in a fixed order, and "notes" is an object keyed by those
        // names, so the two must have the same size.
        EXPECT_EQ(ch["qualifiers"].get<std::vector<std::string>>(), c.qualifiers) << ch["notes"].dump();
        EXPECT_EQ(ch["notes"].size(), c.qualifiers.size());
        if (c.note == nullptr) continue;
        const std::string note = ch["notes"][c.qualifiers.front()].get<std::string>();
        EXPECT_NE(note.find(c.note), std::string::npos) << note;
        // The table says it beside the verdict, in the same words.
        const CliResult text = RunAnalyse(c.options + QStringList{c.file});
        // The table repeats the first note word for word and writes the status followed by " (",
        // the qualifiers beside the verdict.
        EXPECT_NE(text.out.find(note), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(ch["status"].get<std::string>() + " ("), std::string::npos) << text.out;
    }
}

// Four files of two runs are no four-channel measurement, even with the same
// period and duration: refused, naming the files and their start times.
TEST_F(CliAnalyse, FilesOfTwoRunsAreNotOneMeasurement) {
    QTemporaryDir dir;
    QStringList files;
    for (int n = 1; n <= 4; ++n) {
        QFile in(Data(qPrintable(QString("analyse4_ch%1.txt").arg(n))));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        // Only channel 4's begin time is moved to a later hour; period and duration still agree,
        // so the start time alone must mark the files as two runs.
        if (n == 4) bytes.replace("01.02.2025 09:00:00", "01.02.2025 10:30:00");
        files << dir.filePath(QString("ch%1.txt").arg(n));
        QFile out(files.back());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const CliResult r = RunAnalyse(files);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    // The message names the odd file and lists each file with its start time, so the user can see
    // which files belong together.
    for (const char* part : {"ch4.txt: TIME (BEGINNING OF MEASUREMENT) differs", "not one measurement",
                             "ch1.txt 01.02.2025 09:00:00", "ch4.txt 01.02.2025 10:30:00"})
        EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
}

// A result printed into a full disk or a closed pipe is no result: whatever
// the command computed, the exit status says the output is incomplete.
TEST_F(CliAnalyse, AnOutputThatCannotBeWrittenIsAnErrorNamingStandardOutput) {
    // Writes to /dev/full fail with "no space left on device"; every command that prints must
    // notice this and exit 2, whatever its result would have been.
    if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    const QString pass = Data("analyse_pass.txt");
    const QString fail = Data("analyse_fail.txt");
    // One row per command and output form, covering JSON, text table, CSV and the settings
    // listing, so each output path checks its writes.
    const std::vector<QStringList> rows = {
        {"analyse", "--json", pass}, {"analyse", fail},         {"info", "--json", pass},
        {"list", "--csv", fail},     {"batch", "--json", pass}, {"settings"},
    };
    for (const QStringList& args : rows) {
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
        ASSERT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString() << "\n" << err;
        EXPECT_NE(err.find("could not write to standard output"), std::string::npos)
            << args.join(' ').toStdString() << "\n"
            << err;
    }
}

// What the loader says of a temporary folder that takes no more files (a
// file system out of inodes) is in the JSON's warnings as on stderr: a
// script reading the JSON learns it too. Needs a small file system of its
// own (root may mount one); skipped elsewhere.
TEST_F(CliAnalyse, WhatTheLoaderSaysOfTheTemporaryFolderIsInTheJsonToo) {
    QTemporaryDir mountPoint;
    const QString dir = mountPoint.path();
    // An 8 MB tmpfs with only 12 inodes runs out of files long before it runs out of space;
    // mounting needs root, so elsewhere the test is skipped.
    if (QProcess::execute(QStringLiteral("mount"),
                          {"-t", "tmpfs", "-o", "size=8m,nr_inodes=12", "tmpfs", dir}) != 0)
        GTEST_SKIP() << "no small file system to fill (mount needs root)";
    // Its destructor unmounts even when an assertion returns early. It is declared after
    // mountPoint, so it runs first, before the temporary directory is removed.
    struct Unmount {
        QString dir;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {dir}); }
    } unmount{dir};
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TMPDIR", dir);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"analyse", "--json", Data("analyse_pass.txt")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string err = p.readAllStandardError().toStdString();
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(p.readAllStandardOutput().toStdString());
    const std::string warnings = j["channels"][0]["warnings"].dump();
    // Running out of inodes makes file creation fail with ENOSPC, whose system text is "No space
    // left on device"; the loader's warning must reach the channel's JSON warnings, not only
    // stderr.
    EXPECT_NE(warnings.find("No space left on device"), std::string::npos) << warnings << "\n" << err;
}
