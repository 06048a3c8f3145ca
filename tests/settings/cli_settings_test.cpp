// `tarvex-cli settings`: what the text and the JSON say of the same store.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "TempEnv.h"

namespace {

struct CliRun {
    int exitCode = -1;
    std::string out, err;
};

CliRun Settings(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{"settings"} + args);
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

class CliSettings : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    }
    tarvex::test::TempEnv env;  // an empty store of its own
};

}  // namespace

TEST_F(CliSettings, TextAndJsonShowTheSameAttenuation) {
    for (const bool four : {false, true}) {
        const QStringList extra = four ? QStringList{"--four-channel"} : QStringList{};
        const CliRun json = Settings(QStringList{"--json"} + extra);
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const double held = nlohmann::json::parse(json.out)["attenuation_db"].get<double>();
        EXPECT_EQ(held, four ? 36 : 46) << "automatic: smallest limit - 20 dB";
        const CliRun text = Settings(extra);
        EXPECT_NE(
            text.out.find("Attenuation        " + std::to_string(static_cast<int>(held)) + " dB (automatic)"),
            std::string::npos)
            << text.out;
    }
}

TEST_F(CliSettings, OptionsTheProgramDoesNotKnowAreReported) {
    CliRun r = Settings({"--command-line", "-c s -x 1 -C s"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("tarvex-cli settings: warning: --command-line: \"-x\" is not an option"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\"-C\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\"-c\""), std::string::npos) << r.err;
    // Beyond the tokens the program looks at, a known option is not taken either.
    r = Settings({"--command-line", "x y -c s"});
    EXPECT_NE(r.err.find("\"-c\""), std::string::npos) << r.err;
    r = Settings({"--command-line", "/GPIB0::20::INSTR -m ri"});
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// What is not a command (or an option) is named, with the closest one where
// there is one; a bare tarvex-cli points to --help; a missing file is said in
// words. One line each, exit status 2.
TEST(CliCommands, AreNamedWhenMistyped) {
    if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    const struct {
        QStringList args;
        std::string error;
    } cases[] = {
        {{}, "tarvex-cli: give a command; tarvex-cli --help lists them\n"},
        {{"anlyse", "x.txt"}, "tarvex-cli: \"anlyse\" is not a command; did you mean analyse?\n"},
        {{"analyze"}, "tarvex-cli: \"analyze\" is not a command; did you mean analyse?\n"},
        {{"recrod", "--resource", "x"}, "tarvex-cli: \"recrod\" is not a command; did you mean record?\n"},
        {{"lsit", "x.txt"}, "tarvex-cli: \"lsit\" is not a command; did you mean list?\n"},
        {{"xyz"},
         "tarvex-cli: \"xyz\" is not a command; the commands are settings, info, analyse, identify, record, "
         "flow, measure, report, plot, batch, list (tarvex-cli --help)\n"},
        // An option before any command is named as such, not taken for a missing command.
        {{"--verison"}, "tarvex-cli: unknown option --verison; did you mean --version?\n"},
        {{"--json", "analyse"},
         "tarvex-cli: unknown option --json; tarvex-cli --help lists the commands and options\n"},
        // A missing positional argument in words, not CLI11's "files is required".
        {{"analyse"}, "tarvex-cli analyse: no measurement file given\n"},
        {{"info"}, "tarvex-cli info: no measurement file given\n"},
        {{"batch"}, "tarvex-cli batch: no folder or measurement file given\n"},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 2) << c.error;
        EXPECT_EQ(p.readAllStandardError().toStdString(), c.error);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}
