// `tarvex-cli measure` against tarvex-sim: a scenario whose clicks are known
// is measured, the clicks are found with their classes, and `analyse` of the
// saved files gives the same figures and verdict; Ctrl+C keeps what was
// measured; no receiver is an error.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>

#include "SimProcess.h"

namespace tarvex::test {
namespace {

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

QProcessEnvironment BuiltinVisa() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_VISA", "builtin");
    return env;
}

CliRun Finish(QProcess& p) {
    CliRun r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

CliRun Cli(const QStringList& args, const QProcessEnvironment& env = BuiltinVisa()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
    return Finish(p);
}

QStringList SavedFiles(const QString& dir) {
    QStringList files;
    for (const QString& name : QDir(dir).entryList({"tarvex_*_ch*.txt"}, QDir::Files, QDir::Name))
        files << dir + "/" + name;
    return files;
}

// What tests/data/scenario_known_clicks.json holds: disturbance types of
// channels 1 and 2 (5, 15, 50 and 300 ms; 5 and 50 ms); 3 and 4 are quiet.
const std::vector<std::vector<int>> kTypes = {{0, 1, 2, 3}, {0, 2}, {}, {}};

class CliMeasure : public ::testing::TestWithParam<bool> {};

TEST_P(CliMeasure, FindsTheKnownClicksAndAgreesWithAnalyse) {
    const bool fourChannels = GetParam();
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10"});
    ASSERT_TRUE(sim.Running());
    QProcessEnvironment env = BuiltinVisa();
    QString resource = sim.SocketResource();
    if (!fourChannels) {  // the other link
        env.insert("TARVEX_VXI11_PORT", QString::number(sim.InstrPort()));
        resource = QStringLiteral("TCPIP::127.0.0.1::INSTR");
    }
    QTemporaryDir out;
    QStringList args = {"measure", "--resource", resource,   "--duration",
                        "0:00:20", "--out",      out.path(), "--json"};
    if (!fourChannels) args << "--one-channel";
    const CliRun measure = Cli(args, env);
    ASSERT_TRUE(measure.exitCode == 0 || measure.exitCode == 1) << measure.err.toStdString();
    EXPECT_TRUE(measure.err.contains(QStringLiteral("measured,"))) << "a progress line";
    EXPECT_TRUE(measure.err.contains(QStringLiteral("clicks, N "))) << measure.err.toStdString();

    const auto measured = nlohmann::json::parse(measure.out.toStdString());
    const size_t channels = fourChannels ? 4 : 1;
    ASSERT_EQ(measured["channels"].size(), channels);
    const QStringList files = SavedFiles(out.path());
    ASSERT_EQ(static_cast<size_t>(files.size()), channels);
    for (size_t c = 0; c < channels; ++c) {
        SCOPED_TRACE(c + 1);
        const auto& ch = measured["channels"][c];
        EXPECT_TRUE(files[static_cast<qsizetype>(c)].contains(QStringLiteral("_ch%1_").arg(c + 1)));
        EXPECT_GE(ch["samples"].get<int>(), 40000) << "20 s";
        std::vector<int> types;
        for (const auto& d : ch["disturbances"])
            types.push_back(d["type"].get<int>());
        EXPECT_EQ(types, kTypes[c]);
    }

    const CliRun analyse = Cli(QStringList{"analyse", "--json"} << files, env);
    EXPECT_EQ(analyse.exitCode, measure.exitCode) << analyse.err.toStdString();
    const auto analysed = nlohmann::json::parse(analyse.out.toStdString());
    ASSERT_EQ(analysed["channels"].size(), channels);
    for (size_t c = 0; c < channels; ++c) {
        SCOPED_TRACE(c + 1);
        EXPECT_EQ(analysed["channels"][c], measured["channels"][c]);
    }
    EXPECT_EQ(sim.Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(OneAndFourChannels, CliMeasure, ::testing::Bool(), [](const auto& info) {
    return info.param ? "FourChannelsSocket" : "OneChannelVxi11";
});

TEST(CliMeasureStop, CtrlCStopsAnalysesAndSaves) {
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "2"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out;
    QProcess p;
    p.setProcessEnvironment(BuiltinVisa());
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            {"measure", "--resource", sim.SocketResource(), "--duration", "1:00:00", "--one-channel", "--out",
             out.path(), "--json"});
    ASSERT_TRUE(p.waitForStarted(5000));
    p.setReadChannel(QProcess::StandardError);
    // Wait for the first progress line: the run is measuring.
    QByteArray err;
    while (!err.contains("measured,") && p.waitForReadyRead(10000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("measured,")) << err.toStdString();
    QThread::msleep(2000);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    CliRun r = Finish(p);
    r.err = QString::fromUtf8(err) + r.err;
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Stopped; analysing what was measured")));
    const auto json = nlohmann::json::parse(r.out.toStdString());
    ASSERT_EQ(json["channels"].size(), 1u);
    const int samples = json["channels"][0]["samples"].get<int>();
    EXPECT_GT(samples, 4000) << "the seconds measured are kept";
    EXPECT_LT(samples, 7200000);
    const QStringList files = SavedFiles(out.path());
    ASSERT_EQ(files.size(), 1);
    const CliRun info = Cli({"info", "--json", files[0]});
    EXPECT_EQ(nlohmann::json::parse(info.out.toStdString())["files"][0]["pk_samples"].get<int>(), samples);
}

// Faults of the receiver end in words and exit 2, never in a quiet verdict:
// a refused set-up command, and a receiver that is gone in the middle of a run
// (what arrived before is analysed, saved and marked as a short run).
TEST(CliMeasureFaults, ARefusedSetUpIsNamedAndNothingIsSaved) {
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10",
                    "--refuse", "INITiate2"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out;
    const CliRun r = Cli({"measure", "--resource", sim.SocketResource(), "--duration", "0:00:05",
                          "--one-channel", "--out", out.path(), "--json"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("refused the set-up")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Execution error;INITiate2")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("PASSED"));
    EXPECT_TRUE(SavedFiles(out.path()).isEmpty());
}

TEST(CliMeasureFaults, ALowLimitStillMeasures) {
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out;
    const CliRun r = Cli({"measure", "--resource", sim.SocketResource(), "--duration", "0:00:03",
                          "--one-channel", "--limit", "20", "--out", out.path(), "--json"});
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err.toStdString();
    const auto json = nlohmann::json::parse(r.out.toStdString());
    EXPECT_GE(json["channels"][0]["samples"].get<int>(), 6000) << "3 s measured";
    EXPECT_EQ(sim.Problems(), std::vector<std::string>{}) << "no command the receiver refused";
    bool zero = false;
    for (const std::string& line : sim.Log())
        zero = zero || line == "INPut:ATTenuation  0";
    EXPECT_TRUE(zero) << "L - 25 stops at 0 dB";
}

TEST(CliMeasureFaults, AReceiverGoneMidRunIsNamedAndWhatArrivedIsKept) {
    auto sim = std::make_unique<SimProcess>(
        QStringList{"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "2"});
    ASSERT_TRUE(sim->Running());
    const QString resource = sim->SocketResource();
    QTemporaryDir out;
    QProcess p;
    p.setProcessEnvironment(BuiltinVisa());
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            {"measure", "--resource", resource, "--duration", "1:00:00", "--one-channel", "--out", out.path(),
             "--json"});
    ASSERT_TRUE(p.waitForStarted(5000));
    p.setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("measured,") && p.waitForReadyRead(10000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("measured,")) << err.toStdString();
    QThread::msleep(2000);
    sim.reset();  // the receiver is gone
    CliRun r = Finish(p);
    r.err = QString::fromUtf8(err) + r.err;
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(resource)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("VI_ERROR_")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("performance")) << r.err.toStdString();
    const auto json = nlohmann::json::parse(r.out.toStdString());
    const auto& ch = json["channels"][0];
    EXPECT_GT(ch["samples"].get<int>(), 2000);
    EXPECT_NE(ch["status"], "NO_DATA");
    EXPECT_NE(ch["warnings"][0].get<std::string>().find("of the requested 1:00:00"), std::string::npos)
        << ch["warnings"].dump();
    const QStringList files = SavedFiles(out.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ch["file"].get<std::string>(), files[0].toStdString()) << "the JSON names the file it saved";
}

// An overload in the middle of a run and levels that are not numbers: the
// overload is kept to the files and said in the result, non-finite levels
// never reach a file, and re-analysing and re-saving the files keeps both.
TEST(CliMeasureFaults, OverloadAndNonFiniteLevelsAreKeptAndSaid) {
    for (const bool fourChannels : {true, false}) {
        SCOPED_TRACE(fourChannels ? "four channels" : "one channel");
        SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/run_overload_nan.json", "--speed", "2"});
        ASSERT_TRUE(sim.Running());
        QTemporaryDir out;
        QStringList args = {"measure", "--resource", sim.SocketResource(), "--duration",
                            "0:00:06", "--out",      out.path(),           "--json"};
        if (!fourChannels) args << "--one-channel";
        const CliRun r = Cli(args);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err.toStdString();
        const auto json = nlohmann::json::parse(r.out.toStdString());
        const QStringList files = SavedFiles(out.path());
        ASSERT_EQ(static_cast<size_t>(files.size()), json["channels"].size());
        for (const auto& ch : json["channels"]) {
            EXPECT_TRUE(ch["overload"].get<bool>()) << ch.dump();
            const std::string warnings = ch["warnings"].dump();
            EXPECT_NE(warnings.find("overload"), std::string::npos) << warnings;
            EXPECT_NE(warnings.find("were not numbers"), std::string::npos) << warnings;
        }
        for (const QString& f : files) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll().toLower();
            EXPECT_TRUE(text.contains("overload : true")) << f.toStdString();
            EXPECT_FALSE(text.contains("nan")) << f.toStdString();
            EXPECT_FALSE(text.contains("inf")) << f.toStdString();
        }
        QTemporaryDir again;
        const CliRun analyse = Cli(QStringList{"analyse", "--json", "--save", again.path()} << files);
        ASSERT_EQ(analyse.exitCode, r.exitCode) << analyse.err.toStdString();
        for (const auto& ch : nlohmann::json::parse(analyse.out.toStdString())["channels"])
            EXPECT_TRUE(ch["overload"].get<bool>()) << "the file's overload survives re-analysis";
        for (const QString& name : QDir(again.path()).entryList(QDir::Files)) {
            QFile file(again.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains("OVERLOAD : True")) << "and re-saving";
        }
    }
}

// Entries the start refuses are refused before anything is measured, with
// the message of the settings pages: nothing is saved, nothing is judged.
TEST(CliMeasureStop, RefusedEntriesMeasureNothing) {
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir dir;
    const QString ini = dir.filePath("correction.ini");
    {
        QSettings store(ini, QSettings::IniFormat);
        store.setValue("MeasSettings/Correction", "500");
    }
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--frequency", "5"},
         "--frequency: 5: Invalid value for frequency!; Valid values: 9 - 3000000 (whole kHz)"},
        {{"--frequency", "150.5"}, "Invalid value for frequency!; Valid values: 9 - 3000000 (whole kHz)"},
        {{"--settings", ini}, "Invalid value for Correction!; Valid values: -50 - +50"},
        {{"--duration", "5:00:00"}, "Invalid entry for meas duration!; Maximum meas duration: 4:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QTemporaryDir out;
        QStringList args = {"measure",       "--resource", sim.SocketResource(),
                            "--one-channel", "--out",      out.path()};
        if (!c.args.contains("--duration"))
            args << "--duration"
                 << "0:00:02";
        const CliRun r = Cli(args + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("measured,"))) << "no run";
        EXPECT_TRUE(SavedFiles(out.path()).isEmpty());
    }
}

TEST(CliMeasureStop, NoReceiverIsAnError) {
    QTemporaryDir out;
    const CliRun r = Cli({"measure", "--resource", "TCPIP::127.0.0.1::1::SOCKET", "--out", out.path()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no supported receiver"))) << r.err.toStdString();
    EXPECT_TRUE(SavedFiles(out.path()).isEmpty());
}

}  // namespace
}  // namespace tarvex::test
