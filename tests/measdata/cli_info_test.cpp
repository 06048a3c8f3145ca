// tarvex-cli info against the fixture files (skipped when the program is not built).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>

namespace {

struct CliRun {
    int status;
    QByteArray out, err;
};

// The program's exit code and both output streams are collected after a wait of up to 30 s.
CliRun Info(const QStringList& args) {
    QProcess p;
    p.start(QString(TARVEX_BIN_DIR) + "/tarvex-cli", QStringList{"info"} + args);
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The test is skipped when the binary is absent.
TEST(CliInfo, JsonObjectPerFileAndStatusTwoForAFileOfTheWrongType) {
    if (!QFile::exists(QString(TARVEX_BIN_DIR) + "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    const QString data = TARVEX_TEST_DATA_DIR;
    // The single --json run must produce one object whose counts and facts come from
    // measdata_comma.txt.
    const CliRun ok = Info({"--json", data + "/measdata_comma.txt"});
    ASSERT_EQ(ok.status, 0) << ok.err.toStdString();
    const auto j = nlohmann::json::parse(ok.out.toStdString());
    ASSERT_EQ(j.at("files").size(), 1u);
    const auto& f = j["files"][0];
    EXPECT_EQ(f["pk_samples"], 3);
    EXPECT_EQ(f["qp_samples"], 2);
    EXPECT_DOUBLE_EQ(f["meastime_us"].get<double>(), 491.699);
    EXPECT_EQ(f["duration_s"], 2);
    EXPECT_EQ(f["disturbances"], 2);
    EXPECT_EQ(f["facts"]["COMPANY NAME"], "Comma Lab");
    EXPECT_EQ(f["facts"]["RESULT"], "PASSED");

    // The second file is not a measurement file. Without --json, the run still prints the text
    // summary of the good file, but it ends with status 2 and the type error on stderr.
    const CliRun bad = Info({data + "/measdata_comma.txt", data + "/../CMakeLists.txt"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("Incorrect File Type!"));
    EXPECT_TRUE(bad.out.contains("PK samples     3"));
}

}  // namespace
