// `tarvex-cli measure` against tarvex-sim: a scenario whose clicks are known
// is measured, the clicks are found with their classes, and `analyse` of the
// saved files gives the same figures and verdict; Ctrl+C keeps what was
// measured; no receiver is an error.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>

#include "FullDisk.h"
#include "SimProcess.h"
#include "TempEnv.h"

namespace tarvex::test {
namespace {

// Result of one tarvex-cli run. exitCode stays -1 when the process did not finish within Finish's
// wait or did not exit normally. After a time-out, out and err stay empty as well.
struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Each run started here gets a copy of the test's own environment with TARVEX_VISA set to builtin.
// Callers insert further variables, such as the VXI-11 port or TMPDIR, on top of this copy.
QProcessEnvironment BuiltinVisa() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_VISA", "builtin");
    return env;
}

// Waits at most 60 s; on a time-out it returns at once with exitCode -1 and empty texts, and the
// process is left running. Stderr that a caller already read is gone from the pipe, so callers
// that watched the progress line prepend what they read themselves.
CliRun Finish(QProcess& p) {
    CliRun r;
    if (!p.waitForFinished(60000)) return r;
    // A crash or a kill counts as -1, so a test that expects 0, 1, 2 or 130 cannot mistake a
    // signal death for a verdict.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs one command to its end. If the binary cannot be started, waitForFinished fails and the
// result is exitCode -1 with no output.
CliRun Cli(const QStringList& args, const QProcessEnvironment& env = BuiltinVisa()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
    return Finish(p);
}

// Sorted by name with full paths, so with ch1 to ch4 the list index is the channel number minus
// one. The tests below rely on this when they pair files with JSON channels.
QStringList SavedFiles(const QString& dir) {
    QStringList files;
    for (const QString& name : QDir(dir).entryList({"tarvex_*_ch*.txt"}, QDir::Files, QDir::Name))
        files << dir + "/" + name;
    return files;
}

// Starts a one-hour one-channel `measure` into `out` and waits for its first
// progress line (the run is measuring); what stderr said so far is in `err`.
void StartMeasuring(QProcess& p, const QString& resource, const QString& out, QByteArray& err) {
    p.setProcessEnvironment(BuiltinVisa());
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            {"measure", "--resource", resource, "--duration", "1:00:00", "--one-channel", "--out", out,
             "--json"});
    // An ASSERT in a void helper only leaves the helper, so each caller checks HasFatalFailure
    // before going on.
    ASSERT_TRUE(p.waitForStarted(5000));
    // Stderr is made the read channel, so waitForReadyRead waits for the progress text and not for
    // stdout, where the JSON appears only at the end.
    p.setReadChannel(QProcess::StandardError);
    // Chunks are gathered because "measured," may be split across reads. The loop ends as well
    // when 10 s pass with nothing new, and the ASSERT below then fails with what arrived.
    while (!err.contains("measured,") && p.waitForReadyRead(10000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("measured,")) << err.toStdString();
}

// What tests/fixtures/scenario_known_clicks.json holds: disturbance types of
// channels 1 and 2 (5, 15, 50 and 300 ms; 5 and 50 ms); 3 and 4 are quiet.
const std::vector<std::vector<int>> kTypes = {{0, 1, 2, 3}, {0, 2}, {}, {}};

// The parameter is true for four channels over the socket resource and false for one channel over
// the VXI-11 link.
class CliMeasure : public ::testing::TestWithParam<bool> {};

TEST_P(CliMeasure, FindsTheKnownClicksAndAgreesWithAnalyse) {
    const bool fourChannels = GetParam();
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10"});
    ASSERT_TRUE(sim.Running());
    QProcessEnvironment env = BuiltinVisa();
    QString resource = sim.SocketResource();
    // For VXI-11 the builtin VISA is given the simulator's instrument port through
    // TARVEX_VXI11_PORT, and the resource becomes the fixed localhost INSTR address.
    if (!fourChannels) {  // the other link
        env.insert("TARVEX_VXI11_PORT", QString::number(sim.InstrPort()));
        resource = QStringLiteral("TCPIP::127.0.0.1::INSTR");
    }
    QTemporaryDir out;
    QStringList args = {"measure", "--resource", resource,   "--duration",
                        "0:00:20", "--out",      out.path(), "--json"};
    if (!fourChannels) args << "--one-channel";
    const CliRun measure = Cli(args, env);
    // Exit 0 and exit 1 are both accepted, because this test checks the clicks found and not the
    // verdict. Exit 2, which the fault tests below expect, fails here.
    ASSERT_TRUE(measure.exitCode == 0 || measure.exitCode == 1) << measure.err.toStdString();
    EXPECT_TRUE(measure.err.contains(QStringLiteral("measured,"))) << "a progress line";
    EXPECT_TRUE(measure.err.contains(QStringLiteral("clicks, N "))) << measure.err.toStdString();

    // Stdout must hold only the JSON document, since parse throws on any other text.
    const auto measured = nlohmann::json::parse(measure.out.toStdString());
    const size_t channels = fourChannels ? 4 : 1;
    ASSERT_EQ(measured["channels"].size(), channels);
    const QStringList files = SavedFiles(out.path());
    ASSERT_EQ(static_cast<size_t>(files.size()), channels);
    for (size_t c = 0; c < channels; ++c) {
        SCOPED_TRACE(c + 1);
        const auto& ch = measured["channels"][c];
        // Pairs file c with JSON channel c through the "_chN_" part of its name, for example
        // "_ch3_" for c = 2.
        EXPECT_TRUE(files[static_cast<qsizetype>(c)].contains(QStringLiteral("_ch%1_").arg(c + 1)));
        // 40000 samples over 20 s is 2000 a second, the rate the other tests below count on as
        // well, for example 6000 for 3 s.
        EXPECT_GE(ch["samples"].get<int>(), 40000) << "20 s";
        std::vector<int> types;
        // Types are compared in JSON order against kTypes, so a missing click, an extra click or a
        // different order all fail. Channels 3 and 4 must give an empty list.
        for (const auto& d : ch["disturbances"])
            types.push_back(d["type"].get<int>());
        EXPECT_EQ(types, kTypes[c]);
    }

    // The saved files are analysed with the same environment. An equal exit code means an equal
    // verdict.
    const CliRun analyse = Cli(QStringList{"analyse", "--json"} << files, env);
    EXPECT_EQ(analyse.exitCode, measure.exitCode) << analyse.err.toStdString();
    const auto analysed = nlohmann::json::parse(analyse.out.toStdString());
    ASSERT_EQ(analysed["channels"].size(), channels);
    for (size_t c = 0; c < channels; ++c) {
        SCOPED_TRACE(c + 1);
        // The whole channel object must match, including samples, disturbances and any other
        // field, so that nothing in measure's own result is lost in the file.
        EXPECT_EQ(analysed["channels"][c], measured["channels"][c]);
    }
    // The simulator must report no problems, for example no command it refused, over the whole
    // run.
    EXPECT_EQ(sim.Problems(), std::vector<std::string>{});
}

// The generator names the cases after both the channel count and the link, so a failure shows
// which path broke.
INSTANTIATE_TEST_SUITE_P(OneAndFourChannels, CliMeasure, ::testing::Bool(), [](const auto& test) {
    return test.param ? "FourChannelsSocket" : "OneChannelVxi11";
});

TEST(CliMeasureStop, CtrlCStopsAnalysesAndSaves) {
    // The slower speed 2 gives time to interrupt well inside the one-hour run.
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "2"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out;
    QProcess p;
    QByteArray err;
    StartMeasuring(p, sim.SocketResource(), out.path(), err);
    if (HasFatalFailure()) return;
    QThread::msleep(2000);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    CliRun r = Finish(p);
    r.err = QString::fromUtf8(err) + r.err;
    // 130 is the exit code kept for a stopped run, apart from 0, 1 and 2.
    ASSERT_EQ(r.exitCode, 130) << "a stopped run is no complete test: " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Stopped; analysing what was measured")));
    const auto json = nlohmann::json::parse(r.out.toStdString());
    ASSERT_EQ(json["channels"].size(), 1u);
    const int samples = json["channels"][0]["samples"].get<int>();
    // At about 2000 samples a second, 2 s gives about 4000 samples. The upper bound is the full
    // hour: 3600 × 2000 = 7,200,000.
    EXPECT_GT(samples, 4000) << "the seconds measured are kept";
    EXPECT_LT(samples, 7200000);
    const QStringList files = SavedFiles(out.path());
    ASSERT_EQ(files.size(), 1);
    const CliRun info = Cli({"info", "--json", files[0]});
    // The saved file's pk_samples must equal the samples in the JSON, so the file holds everything
    // that was analysed.
    EXPECT_EQ(nlohmann::json::parse(info.out.toStdString())["files"][0]["pk_samples"].get<int>(), samples);
}

// Faults of the receiver end in words and exit 2, never in a quiet verdict:
// a refused set-up command, and a receiver that is gone in the middle of a run
// (what arrived before is analysed, saved and marked as a short run).
TEST(CliMeasureFaults, ARefusedSetUpIsNamedAndNothingIsSaved) {
    // The simulator is told to refuse INITiate2, so the run fails after it has connected but
    // before any data arrives.
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10",
                    "--refuse", "INITiate2"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out;
    const CliRun r = Cli({"measure", "--resource", sim.SocketResource(), "--duration", "0:00:05",
                          "--one-channel", "--out", out.path(), "--json"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    // One error line, which says both that and why.
    EXPECT_TRUE(r.err.contains("tarvex-cli measure: the measurement did not start: The receiver at "))
        << r.err.toStdString();
    // The reason appears exactly once: one error line and not a cascade of repeats.
    EXPECT_EQ(r.err.count("refused the set-up"), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Execution error;INITiate2")) << r.err.toStdString();
    // No verdict is printed for a run that never measured.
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
    // 6000 is 3 s at 2000 samples a second: the low limit does not stop the run.
    EXPECT_GE(json["channels"][0]["samples"].get<int>(), 6000) << "3 s measured";
    EXPECT_EQ(sim.Problems(), std::vector<std::string>{}) << "no command the receiver refused";
    bool zero = false;
    for (const std::string& line : sim.Log())
        zero = zero || line == "INPut:ATTenuation  0";
    EXPECT_TRUE(zero) << "L - 25 stops at 0 dB";
}

TEST(CliMeasureFaults, AReceiverGoneMidRunIsNamedAndWhatArrivedIsKept) {
    // The simulator is held by a unique_ptr so that it can be destroyed in the middle of the test
    // while the CLI is still reading from it.
    auto sim = std::make_unique<SimProcess>(
        QStringList{"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "2"});
    ASSERT_TRUE(sim->Running());
    const QString resource = sim->SocketResource();
    QTemporaryDir out;
    QProcess p;
    QByteArray err;
    StartMeasuring(p, resource, out.path(), err);
    if (HasFatalFailure()) return;
    QThread::msleep(2000);
    // Destroying the SimProcess takes the receiver away about 2 s into a one-hour run.
    sim.reset();  // the receiver is gone
    CliRun r = Finish(p);
    r.err = QString::fromUtf8(err) + r.err;
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    // The error line names the resource and a VISA error code, so the user knows which receiver
    // failed and how.
    EXPECT_TRUE(r.err.contains(resource)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("VI_ERROR_")) << r.err.toStdString();
    // A lost receiver must not be reported in words of a performance verdict.
    EXPECT_FALSE(r.err.contains("performance")) << r.err.toStdString();
    // One fault, one line, with the answer the command gave in the user's place.
    EXPECT_EQ(r.err.count("was lost"), 1) << r.err.toStdString();
    // Without a user to ask, the command answers yes for the user and says so in the error output.
    EXPECT_TRUE(r.err.contains("Analyse what was measured? Yes.")) << r.err.toStdString();
    const auto json = nlohmann::json::parse(r.out.toStdString());
    const auto& ch = json["channels"][0];
    // More than 2000 samples, about 1 s at 2000 a second, out of the roughly 2 s that arrived.
    EXPECT_GT(ch["samples"].get<int>(), 2000);
    EXPECT_NE(ch["status"], "NO_DATA");
    EXPECT_EQ(ch["short_run"], true);
    // The first warning relates what arrived to the requested 1:00:00, so the short run is visible
    // in the result.
    EXPECT_NE(ch["warnings"][0].get<std::string>().find("of the requested 1:00:00"), std::string::npos)
        << ch["warnings"].dump();
    const QStringList files = SavedFiles(out.path());
    ASSERT_EQ(files.size(), 1);
    // The JSON's file field is the same path that SavedFiles finds, so a script can follow it.
    EXPECT_EQ(ch["file"].get<std::string>(), files[0].toStdString()) << "the JSON names the file it saved";
}

// A receiver stopped past the time-out and then running again answers the
// questions it was asked meanwhile, late: none of those answers may be read
// as another question's. The run ends as a lost receiver, and no channel
// gets an overload it never had (the scenario has none), over either link.
TEST(CliMeasureFaults, AReceiverStoppedPastTheTimeOutGivesNoFalseOverload) {
    // Both links are run in turn, because each link could mix up late answers in its own way.
    for (const bool vxi11 : {false, true}) {
        SCOPED_TRACE(vxi11 ? "VXI-11" : "socket");
        SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "2"});
        ASSERT_TRUE(sim.Running());
        QProcessEnvironment env = BuiltinVisa();
        QString resource = sim.SocketResource();
        if (vxi11) {
            env.insert("TARVEX_VXI11_PORT", QString::number(sim.InstrPort()));
            resource = QStringLiteral("TCPIP::127.0.0.1::INSTR");
        }
        QTemporaryDir out;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
                {"measure", "--resource", resource, "--duration", "1:00:00", "--out", out.path(), "--json"});
        ASSERT_TRUE(p.waitForStarted(5000));
        p.setReadChannel(QProcess::StandardError);
        QByteArray err;
        while (!err.contains("measured,") && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        ASSERT_TRUE(err.contains("measured,")) << err.toStdString();
        QThread::msleep(2000);  // data to keep
        ::kill(static_cast<pid_t>(sim.Pid()), SIGSTOP);
        // 13 s is past the 10 s time-out, so the CLI meets VI_ERROR_TMO before the simulator runs
        // again.
        QThread::msleep(13000);  // past the 10 s time-out
        ::kill(static_cast<pid_t>(sim.Pid()), SIGCONT);
        CliRun r = Finish(p);
        r.err = QString::fromUtf8(err) + r.err;
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("VI_ERROR_TMO")) << r.err.toStdString();
        const auto json = nlohmann::json::parse(r.out.toStdString());
        ASSERT_EQ(json["channels"].size(), 4u);
        for (const auto& ch : json["channels"])
            EXPECT_FALSE(ch["overload"].get<bool>()) << ch.dump();
        const QStringList files = SavedFiles(out.path());
        EXPECT_EQ(files.size(), 4);
        for (const QString& f : files) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The files are checked too, because a false overload could reach the saved text even
            // where the JSON is right.
            EXPECT_FALSE(file.readAll().contains("OVERLOAD : True")) << f.toStdString();
        }
    }
}

// An overload in the middle of a run and levels that are not numbers: the
// overload is kept to the files and said in the result, non-finite levels
// never reach a file, and re-analysing and re-saving the files keeps both.
TEST(CliMeasureFaults, OverloadAndNonFiniteLevelsAreKeptAndSaid) {
    for (const bool fourChannels : {true, false}) {
        SCOPED_TRACE(fourChannels ? "four channels" : "one channel");
        // This scenario holds an overload and levels that are not numbers, and both are checked
        // over four channels and one.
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
        // One saved file per JSON channel, whichever channel count is used.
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
            // The text is lowercased so that any spelling of NaN or Inf is caught, and "overload :
            // true" is matched in lower case.
            const QByteArray text = file.readAll().toLower();
            EXPECT_TRUE(text.contains("overload : true")) << f.toStdString();
            EXPECT_FALSE(text.contains("nan")) << f.toStdString();
            EXPECT_FALSE(text.contains("inf")) << f.toStdString();
        }
        QTemporaryDir again;
        // --save writes the re-analysed files into a second temporary folder, kept apart from the
        // first files.
        const CliRun analyse = Cli(QStringList{"analyse", "--json", "--save", again.path()} << files);
        // The same exit code means the re-analysis reaches the same verdict as the run.
        ASSERT_EQ(analyse.exitCode, r.exitCode) << analyse.err.toStdString();
        const auto analysed = nlohmann::json::parse(analyse.out.toStdString());
        for (const auto& ch : analysed["channels"])
            EXPECT_TRUE(ch["overload"].get<bool>()) << "the file's overload survives re-analysis";
        // Every file saved again must still carry the overload line in its original case.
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
        // 500 lies far outside the -50 to +50 that the case below expects to be refused.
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
        // A case without its own duration gets 2 s, so a run that wrongly started would still end
        // quickly.
        if (!c.args.contains("--duration"))
            args << "--duration"
                 << "0:00:02";
        // The case's options come last, after the resource and output folder.
        const CliRun r = Cli(args + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // No progress line means that no measurement began.
        EXPECT_FALSE(r.err.contains(QStringLiteral("measured,"))) << "no run";
        EXPECT_TRUE(SavedFiles(out.path()).isEmpty());
    }
}

// Connecting resets the receiver (*RST), which may be in use: every option
// of measure and record is checked before, and refused in the same words.
TEST(CliRunOptions, AreCheckedBeforeTheReceiverIsTouched) {
    // The simulator runs without a scenario because no case may reach it.
    SimProcess sim({"--speed", "10"});
    ASSERT_TRUE(sim.Running());
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"measure", "--limit", "500"}, "--limit: 500: Invalid value for limit!; Valid values: 0 - 200"},
        {{"record", "--limit", "500"}, "--limit: 500: Invalid value for limit!; Valid values: 0 - 200"},
        {{"measure", "--one-channel", "--frequency", "-5"},
         "--frequency: -5: Invalid value for frequency!; Valid values: 9 - 3000000 (whole kHz)"},
        {{"record", "--frequency", "-5"},
         "--frequency: -5: Invalid value for frequency!; Valid values: 9 - 3000000 (whole kHz)"},
        {{"record", "--frequency", "1e30"}, "--frequency: 1e+30: Invalid value for frequency!"},
        {{"measure", "--frequency", "1e30"}, "--frequency: 1e+30: Invalid value for frequency!"},
        {{"measure", "--max-clicks-above-lq", "-1"},
         "--max-clicks-above-lq: -1: a number of clicks, 0 or more"},
        {{"measure", "--n-type", "1"}, "--n-type 1 or 2 and --click-rate go together"},
        {{"measure", "--click-rate", "5"}, "--click-rate: N is measured (--n-type 0)"},
        {{"measure", "--edition", "8"},
         "--edition: \"8\": Invalid CISPR 14-1 edition!; Valid values: 5, 6, 7"},
        {{"measure", "--duration", "5:00:00"}, "Maximum meas duration: 4:00:00"},
        {{"measure", "--duration", "1:30"},
         "--duration: \"1:30\" is not a duration: give seconds (90) or H:MM:SS"},
        {{"record", "--duration", "1:30"},
         "--duration: \"1:30\" is not a duration: give seconds (90) or H:MM:SS"},
        {{"record", "--duration", "10:00:00"}, "--duration: 10:00:00 is longer than the longest recording"},
        {{"record", "--duration", "0"}, "--duration: 0 measures nothing"},
        {{"record", "--name", "../x"}, "--name: \"../x\": a file name without a folder"},
        {{"record", "--name", "a/b"}, "--name: \"a/b\": a file name without a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QTemporaryDir out;
        // The resource and --out come after the case's options, so the bad option is met whichever
        // order the parser checks in.
        const CliRun r = Cli(c.args + QStringList{"--resource", sim.SocketResource(), "--out", out.path()});
        EXPECT_EQ(r.exitCode, 2);
        // Each message starts with "tarvex-cli" and the subcommand, for example "tarvex-cli
        // record: ".
        EXPECT_TRUE(r.err.startsWith("tarvex-cli " + c.args[0] + ": ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // Exactly one newline: each refusal is a single line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(QDir(out.path()).isEmpty());
    }
    // An empty log shows that no command was sent, not even the reset that connecting would send.
    EXPECT_EQ(sim.Log(), std::vector<std::string>{}) << "nothing was sent to the receiver";
}

// The output folder, the file names and the room a run takes are checked
// before the receiver is touched: a folder that takes no file, a --name the
// file system does not take, a TMPDIR too small for the sample files. A
// folder made for a run that then never starts (no receiver) is gone again.
TEST(CliRunOptions, OutputNamesAndRoomAreCheckedBeforeTheReceiverIsTouched) {
    if (!HaveFullDisk()) GTEST_SKIP() << "the full-disk library is built on Linux only";
    // /dev/shm serves as an output folder on another file system, so the TMPDIR room check is
    // tested apart from the output folder's own room.
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable()) GTEST_SKIP() << "no second file system";
    SimProcess sim({"--speed", "10"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir base, smallTemp;
    QTemporaryDir shm(QStringLiteral("/dev/shm/tarvex-test-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    // FullDisk is given smallTemp and the BuiltinVisa environment. TMPDIR is pointed at the same
    // folder, so the sample files' room check meets it.
    QProcessEnvironment tinyTemp = FullDisk(smallTemp.path(), std::nullopt, 100000, BuiltinVisa());
    tinyTemp.insert("TMPDIR", smallTemp.path());
    // A 300-character name; the expected message only starts with the quoted name.
    const QString longName(300, QLatin1Char('n'));
    const struct {
        QStringList args;
        QProcessEnvironment env;
        QString message;
    } cases[] = {
        {{"measure", "--out", "/proc/tarvex-no/such"},
         BuiltinVisa(),
         "/proc/tarvex-no/such: cannot create the folder"},
        {{"record", "--out", "/proc"}, BuiltinVisa(), "/proc: cannot write files there: "},
        {{"measure", "--out", "/proc"}, BuiltinVisa(), "/proc: cannot write files there: "},
        {{"record", "--out", base.filePath("new"), "--name", longName}, BuiltinVisa(), "--name: \"nnnnn"},
        {{"measure", "--one-channel", "--duration", "1:00:00", "--out", shm.filePath("a")},
         tinyTemp,
         "(TMPDIR): not enough free space for the sample files: "},
        {{"record", "--one-channel", "--duration", "1:00:00", "--out", shm.filePath("b")},
         tinyTemp,
         "(TMPDIR): not enough free space for the sample files: "},
    };
    // Each case runs with its own environment, so only the two TMPDIR cases see the small folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').left(120).toStdString());
        const CliRun r = Cli(c.args + QStringList{"--resource", sim.SocketResource()}, c.env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith("tarvex-cli " + c.args[0] + ": ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    EXPECT_EQ(sim.Log(), std::vector<std::string>{}) << "nothing was sent to the receiver";
    // The long-name case asked for base/new, which must not remain after the refusal.
    EXPECT_TRUE(QDir(base.path()).isEmpty()) << "no folder is left of a refused run";
    EXPECT_TRUE(QDir(shm.path()).isEmpty()) << "no folder is left of a refused run";

    // No receiver at the resource: the folder made for the run goes again.
    for (const char* command : {"measure", "record"}) {
        SCOPED_TRACE(command);
        const QString deep = base.filePath(QStringLiteral("made/for/%1").arg(command));
        // Port 1 on localhost has no receiver, so the connection fails after the output folder was
        // made.
        const CliRun r = Cli({command, "--resource", "TCPIP::127.0.0.1::1::SOCKET", "--out", deep});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        // The whole made/for/... chain must be gone, from its top folder down, and not only the
        // last folder.
        EXPECT_FALSE(QFileInfo::exists(base.filePath("made"))) << r.err.toStdString();
    }
}

// The room a run is refused for is what its files take, a little more,
// never less: the estimate of a ten-minute channel against the file it
// saves and its raw sample files (8 bytes a sample).
TEST(CliRunFiles, TheRoomEstimateIsAtLeastWhatTheFilesTake) {
    if (!HaveFullDisk()) GTEST_SKIP() << "the full-disk library is built on Linux only";
    // Speed 100 lets a ten-minute measurement finish quickly enough for a test.
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "100"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out;
    const QStringList args = {"measure",       "--resource", sim.SocketResource(), "--duration", "0:10:00",
                              "--one-channel", "--out",      out.path(),           "--json"};
    // FullDisk with 1000 makes the run be refused, and its message gives the two estimates in MB.
    const CliRun refused = Cli(args, FullDisk(out.path(), std::nullopt, 1000, BuiltinVisa()));
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("files: ([0-9.]+) MB needed, and ([0-9.]+) MB for the sample files"))
            .match(refused.err);
    ASSERT_TRUE(m.hasMatch()) << refused.err.toStdString();
    // 1 MB is 1048576 bytes here, so the estimates compare directly with file sizes.
    const double files = m.captured(1).toDouble() * 1048576, samples = m.captured(2).toDouble() * 1048576;
    // The second run goes into the same folder. The refused run saved nothing, so exactly one file
    // is expected.
    const CliRun run = Cli(args);
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.err.toStdString();
    const QStringList saved = SavedFiles(out.path());
    ASSERT_EQ(saved.size(), 1);
    const double real = static_cast<double>(QFileInfo(saved[0]).size());
    // 8 bytes a sample. At 2000 a second, ten minutes give 1,200,000 samples, which is 9,600,000
    // bytes.
    const double rawSamples =
        8.0 * nlohmann::json::parse(run.out.toStdString())["channels"][0]["samples"].get<double>();
    // The file estimate must lie between the real size and 15% above it; the sample estimate must
    // lie within 5% above the raw size.
    EXPECT_GE(files, real);
    EXPECT_LE(files, real * 1.15) << "not wildly above";
    EXPECT_GE(samples, rawSamples);
    EXPECT_LE(samples, rawSamples * 1.05);
}

// The default duration is the one `settings` shows for a fresh store, and
// both commands take seconds as well as H:MM:SS.
TEST(CliRunOptions, OneDefaultDurationAndOneDurationFormat) {
    // TempEnv gives an empty settings store, so the default shown is the fresh one.
    TempEnv env;  // an empty settings store
    const CliRun settings = Cli({"settings", "--json"});
    ASSERT_EQ(settings.exitCode, 0) << settings.err.toStdString();
    const std::string fresh = nlohmann::json::parse(settings.out.toStdString())["duration"];
    EXPECT_EQ(fresh, "0:02:00");
    SimProcess sim({"--speed", "10"});
    ASSERT_TRUE(sim.Running());
    const struct {
        QStringList args;
        std::string shown;
    } cases[] = {
        {{"measure"}, "Measuring " + fresh + " in"},
        {{"record"}, "Recording " + fresh + " in"},
        {{"measure", "--duration", "90"}, "Measuring 0:01:30 in"},
        {{"record", "--duration", "0:01:30"}, "Recording 0:01:30 in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QTemporaryDir out;
        QProcess p;
        p.setProcessEnvironment(BuiltinVisa());
        p.start(
            QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            c.args + QStringList{"--resource", sim.SocketResource(), "--one-channel", "--out", out.path()});
        ASSERT_TRUE(p.waitForStarted(5000));
        p.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Only the first stderr line is needed, the one that announces the duration.
        while (!err.contains('\n') && p.waitForReadyRead(10000))
            err += p.readAllStandardError();
        // A process id of 0, meaning not started, would make kill send the signal to the whole
        // process group, the test included.
        if (p.processId() > 0) ::kill(static_cast<pid_t>(p.processId()), SIGINT);  // never kill(0)
        // The result is not needed; this only waits for the stopped process to end.
        Finish(p);
        EXPECT_TRUE(err.startsWith(QByteArray::fromStdString(c.shown))) << err.toStdString();
    }
}

// Two runs started in the same second into one folder: each keeps its own
// file, the later one under the next free name, and each names the file that
// holds its data.
TEST(CliRunFiles, TwoRunsIntoOneFolderNeverOverwriteEachOther) {
    SimProcess a({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10"});
    // A quiet simulator, so the two runs give different figures and any mix-up between them shows.
    SimProcess b({"--speed", "10"});  // quiet: another verdict, other figures
    ASSERT_TRUE(a.Running() && b.Running());
    QTemporaryDir out;
    // Just after a full second, so that both starts fall into the same one.
    while (QDateTime::currentMSecsSinceEpoch() % 1000 > 100)
        QThread::msleep(5);
    // Both processes are started before either is waited on, so the runs overlap.
    QProcess runs[2];
    const QString resources[2] = {a.SocketResource(), b.SocketResource()};
    for (int i = 0; i < 2; ++i) {
        runs[i].setProcessEnvironment(BuiltinVisa());
        runs[i].start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
                      {"measure", "--resource", resources[i], "--duration", "8", "--one-channel", "--out",
                       out.path(), "--json"});
    }
    nlohmann::json results[2];
    for (int i = 0; i < 2; ++i) {
        const CliRun r = Finish(runs[i]);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err.toStdString();
        results[i] = nlohmann::json::parse(r.out.toStdString())["channels"][0];
    }
    const QStringList files = SavedFiles(out.path());
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    const std::string first = results[0]["file"], second = results[1]["file"];
    EXPECT_NE(first, second);
    // When the first 22 characters of both names match, the runs shared a name prefix, and the
    // later file must carry the _2 suffix. The name sort puts it second.
    if (QFileInfo(QString::fromStdString(first)).fileName().left(22) ==
        QFileInfo(QString::fromStdString(second)).fileName().left(22)) {
        EXPECT_TRUE(files[1].endsWith("_2.txt")) << files.join(' ').toStdString();
    }
    for (const nlohmann::json& result : results) {
        // Re-analysing each named file must give that run's own clicks and sample count, so each
        // JSON names the file with its own data.
        const CliRun analyse = Cli({"analyse", "--json", QString::fromStdString(result["file"])});
        nlohmann::json again = nlohmann::json::parse(analyse.out.toStdString())["channels"][0];
        EXPECT_EQ(again["disturbances"], result["disturbances"]) << result["file"];
        EXPECT_EQ(again["samples"], result["samples"]) << result["file"];
    }
}

// A full output folder: refused at the start when the files cannot fit;
// when saving fails at the end, the measurement is kept in the temporary
// folder, the one error line says where and how to save it, exit 2.
TEST(CliRunFiles, AFullOutputFolderLosesNoMeasurement) {
    if (!HaveFullDisk()) GTEST_SKIP() << "the full-disk library is built on Linux only";
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "100"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out, tmp;
    // FullDisk with 100000 in third place must refuse a ten-minute run at the start.
    const QProcessEnvironment small = FullDisk(out.path(), std::nullopt, 100000, BuiltinVisa());
    for (const char* command : {"measure", "record"}) {
        SCOPED_TRACE(command);
        const CliRun refused = Cli({command, "--resource", sim.SocketResource(), "--duration", "0:10:00",
                                    "--one-channel", "--out", out.path()},
                                   small);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.startsWith(QString("tarvex-cli ") + command + ": " + out.path() +
                                           ": not enough free space for the measurement files: "))
            << refused.err.toStdString();
        // One line means the command stopped before measuring anything.
        EXPECT_EQ(refused.err.count('\n'), 1) << "nothing measured: " << refused.err.toStdString();
    }

    for (const char* command : {"measure", "record"}) {
        SCOPED_TRACE(command);
        // Here 20000 sits in second place and TMPDIR is the separate tmp folder, so the run
        // measures and only the final save into out fails.
        QProcessEnvironment full = FullDisk(out.path(), 20000, std::nullopt, BuiltinVisa());
        full.insert("TMPDIR", tmp.path());
        QStringList args = {command, "--resource", sim.SocketResource(), "--duration", "5", "--one-channel",
                            "--out", out.path()};
        // Only measure takes --json; record prints the saved path as its output.
        if (QByteArray(command) == "measure") args << "--json";
        const CliRun r = Cli(args, full);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(QDir(out.path()).isEmpty()) << "no partial file";
        // The captured group is the kept file's path inside tmp. The line must also say how to
        // save the file into out.
        const QRegularExpression line(
            ": cannot be written: No space left on device; the measurement is kept as (" +
            QRegularExpression::escape(tmp.path()) + "/\\S+\\.txt): move it into " +
            QRegularExpression::escape(out.path()) +
            " once there is room, or save it there with tarvex-cli analyse --save");
        const QRegularExpressionMatch m = line.match(r.err);
        ASSERT_TRUE(m.hasMatch()) << r.err.toStdString();
        const QString kept = m.captured(1);
        const CliRun info = Cli({"info", "--json", kept});
        ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
        // More than 8000 samples out of the 5 s run were kept.
        EXPECT_GT(nlohmann::json::parse(info.out.toStdString())["files"][0]["pk_samples"].get<int>(), 8000);
        if (QByteArray(command) == "measure")
            EXPECT_EQ(nlohmann::json::parse(r.out.toStdString())["channels"][0]["file"], kept.toStdString());
        else
            EXPECT_EQ(r.out.trimmed().toStdString(), kept.toStdString());
        // The kept file is removed so that the next command starts with an empty tmp folder.
        QFile::remove(kept);
    }
}

// Ctrl+C in record keeps what was measured, as in measure, and leaves no
// temporary folder behind.
TEST(CliRunFiles, CtrlCInRecordKeepsWhatWasMeasured) {
    SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "2"});
    ASSERT_TRUE(sim.Running());
    QTemporaryDir out, tmp;
    QProcessEnvironment env = BuiltinVisa();
    // TMPDIR points at a folder of the test's own, so its emptiness can be checked at the end.
    env.insert("TMPDIR", tmp.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            {"record", "--resource", sim.SocketResource(), "--duration", "3600", "--one-channel", "--out",
             out.path(), "--name", "rec"});
    ASSERT_TRUE(p.waitForStarted(5000));
    p.setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("Recording") && p.waitForReadyRead(10000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("Recording")) << err.toStdString();
    QThread::msleep(3000);
    ASSERT_GT(p.processId(), 0);  // kill(0) would stop the test itself
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    const CliRun r = Finish(p);
    // Record ends a stopped run with exit 0, while measure ends one with 130.
    EXPECT_EQ(r.exitCode, 0) << (err + r.err.toUtf8()).toStdString();
    const QString file = out.filePath("rec_ch1.txt");
    EXPECT_EQ(r.out.trimmed().toStdString(), file.toStdString());
    const CliRun info = Cli({"info", "--json", file});
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
    EXPECT_GT(nlohmann::json::parse(info.out.toStdString())["files"][0]["pk_samples"].get<int>(), 2000);
    // The command's temporary files must be gone along with the command itself.
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "the temporary folder went with the command";
}

}  // namespace
}  // namespace tarvex::test
