// `tarvex-cli analyse` on the small measurement files of tests/data: the JSON
// contract, exit codes, options and --save. Each file holds 10 s of samples
// (500 us) under a one-minute duration, so one click is 1/min.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "TempEnv.h"
#include "base/RegistryStore.h"

namespace {

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

QString Data(const char* name) {
    return QStringLiteral(TARVEX_TEST_DATA_DIR "/") + name;
}

CliResult RunAnalyse(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{"analyse"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

nlohmann::ordered_json Json(const CliResult& r) {
    return nlohmann::ordered_json::parse(r.out);
}

class CliAnalyse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    }
    tarvex::test::TempEnv env;
};

}  // namespace

TEST_F(CliAnalyse, JsonFollowsTheContract) {
    const CliResult r = RunAnalyse({"--json", Data("analyse_pass.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    const nlohmann::ordered_json j = Json(r);
    ASSERT_EQ(j.size(), 1u);
    ASSERT_EQ(j["channels"].size(), 1u);
    const nlohmann::ordered_json& c = j["channels"][0];
    const std::vector<std::string> keys = {"channel",          "samples",
                                           "clicks_10ms",      "clicks_10_20ms",
                                           "clicks_20ms",      "cont_dist",
                                           "click_rate",       "lq",
                                           "clicks_above_lq",  "upper_quartile",
                                           "rule600_used",     "fridge_pairs",
                                           "longest_click_ms", "shortest_separation_ms",
                                           "status",           "route",
                                           "disturbances"};
    std::vector<std::string> got;
    for (auto it = c.begin(); it != c.end(); ++it)
        got.push_back(it.key());
    EXPECT_EQ(got, keys);
    EXPECT_EQ(c["channel"], 1);
    EXPECT_EQ(c["samples"], 20000);
    EXPECT_EQ(c["clicks_10ms"], 3);
    EXPECT_TRUE(c["clicks_10_20ms"].is_number_integer());
    EXPECT_TRUE(c["click_rate"].is_number());
    EXPECT_DOUBLE_EQ(c["click_rate"].get<double>(), 3);
    EXPECT_DOUBLE_EQ(c["lq"].get<double>(), 86);
    EXPECT_TRUE(c["rule600_used"].is_boolean());
    EXPECT_EQ(c["status"], "PASSED");
    EXPECT_EQ(c["route"], nlohmann::ordered_json({0, 1, 2, 8, 12, 13, 16, 19, 23, 24, 27, 28, 42, 43}));
    ASSERT_EQ(c["disturbances"].size(), 3u);
    const nlohmann::ordered_json& d = c["disturbances"][0];
    EXPECT_EQ(d["type"], 0);
    EXPECT_EQ(d["start"], 2000);
    EXPECT_EQ(d["rule"], 0);
    EXPECT_DOUBLE_EQ(d["duration_ms"].get<double>(), 5);
    EXPECT_DOUBLE_EQ(d["separation_ms"].get<double>(), 2995);
}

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
    ASSERT_EQ(r.exitCode, 0) << r.err;
    c = Json(r)["channels"][0];
    EXPECT_EQ(c["disturbances"].size(), 0u);

    // A PK margin lifts the threshold past the 80 dBuV click only.
    r = RunAnalyse({"--json", "--margin", "16", Data("analyse_fail.txt")});
    c = Json(r)["channels"][0];
    EXPECT_EQ(c["clicks_10_20ms"], 0);
    EXPECT_EQ(c["cont_dist"], 1);

    // Ed. 5 classes the 12 ms click the same; N entered by the user replaces the rate.
    r = RunAnalyse(
        {"--json", "--edition", "5", "--n-type", "1", "--click-rate", "31", Data("analyse_fail.txt")});
    c = Json(r)["channels"][0];
    EXPECT_EQ(c["route"], nlohmann::ordered_json({1, 2, 8, 9, 10, 42}));
    EXPECT_DOUBLE_EQ(c["click_rate"].get<double>(), 31);
}

TEST_F(CliAnalyse, FourChannelsUseChannel2UnderInterpretation2) {
    const CliResult r =
        RunAnalyse({"--json", "--edition", "6", Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"),
                    Data("analyse4_ch3.txt"), Data("analyse4_ch4.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::ordered_json ch = Json(r)["channels"];
    ASSERT_EQ(ch.size(), 4u);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(ch[n]["channel"], n + 1);
    EXPECT_DOUBLE_EQ(ch[1]["click_rate"].get<double>(), 8);
    EXPECT_EQ(ch[1]["clicks_20ms"], 8);
    EXPECT_DOUBLE_EQ(ch[2]["click_rate"].get<double>(), 8);  // channel 2's rate
    EXPECT_EQ(ch[2]["clicks_above_lq"], 1);
    EXPECT_DOUBLE_EQ(ch[2]["upper_quartile"].get<double>(), 2);  // channel 2's 8 clicks / 4
    EXPECT_EQ(ch[2]["status"], "PASSED");

    // One limit per channel: channel 3 raised above its click.
    const CliResult r2 =
        RunAnalyse({"--json", "--limit", "66,56,95,60", Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"),
                    Data("analyse4_ch3.txt"), Data("analyse4_ch4.txt")});
    EXPECT_EQ(Json(r2)["channels"][2]["disturbances"].size(), 0u);
}

TEST_F(CliAnalyse, BadUsageAndUnreadableInput) {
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
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"two files", {pass, pass}},
        {"five files", {pass, pass, pass, pass, pass}},
        {"missing file", {dir.filePath("missing.txt")}},
        {"wrong file type", {wrongType}},
        {"edition 8", {"--edition", "8", pass}},
        {"three limits for four channels", {"--limit", "1,2,3", pass, pass, pass, pass}},
        {"limit not a number", {"--limit", "abc", pass}},
        {"settings file missing", {"--settings", dir.filePath("none.ini"), pass}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = RunAnalyse(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
}

TEST_F(CliAnalyse, TableIsTheDefaultOutput) {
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

TEST_F(CliAnalyse, SaveWritesTheAnalysisIntoTheFiles) {
    QTemporaryDir dir;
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
    EXPECT_EQ(Json(again), Json(r));

    // Never over the input itself.
    const CliResult same = RunAnalyse({"--save", QString(TARVEX_TEST_DATA_DIR), Data("analyse_fail.txt")});
    EXPECT_EQ(same.exitCode, 2);
}
