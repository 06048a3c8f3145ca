// End to end: a 20-second scenario with known clicks, measured from
// tarvex-sim at ten times real time by `tarvex-cli record` over the raw socket
// and over VXI-11, in the time-domain scan and in the click mode; the saved
// measurement files, analysed by `tarvex-cli analyse`, hold those clicks with
// their classes, and the simulator followed every command.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "SimProcess.h"

namespace tarvex {
namespace {

enum class Link { Socket, Vxi11 };
enum class Mode { TimeDomain, ClickMode };

// One expected disturbance: its class number, its length and its start time in the scenario.
struct Click {
    int type;
    double duration_ms;
    double start_s;  // in the scenario
};

// What tests/fixtures/scenario_known_clicks.json holds, per channel.
const std::vector<Click> kChannel1 = {{0, 5, 6}, {1, 15, 9}, {2, 50, 12}, {3, 300, 15}};
const std::vector<Click> kChannel2 = {{0, 5, 7}, {2, 50, 13}};

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// On a timeout after 60 s the result keeps exit code -1 and empty output, which the tests treat as
// a failure.
CliRun Cli(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
    CliRun r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class SimRecordTest : public ::testing::TestWithParam<std::tuple<Link, Mode>> {};

TEST_P(SimRecordTest, RecordedClicksAreFoundWithTheirClasses) {
    const auto [link, mode] = GetParam();
    // At speed 10 the 20 s recording takes about 2 s of real time.
    test::SimProcess sim({"--scenario", TARVEX_TEST_DATA_DIR "/scenario_known_clicks.json", "--speed", "10"});
    ASSERT_TRUE(sim.Running());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_VISA", "builtin");
    QString resource = sim.SocketResource();
    if (link == Link::Vxi11) {
        // Over VXI-11 the resource names the local host, and the simulator's port is passed in
        // through the environment.
        env.insert("TARVEX_VXI11_PORT", QString::number(sim.InstrPort()));
        resource = QStringLiteral("TCPIP::127.0.0.1::INSTR");
    }
    QTemporaryDir out;
    QStringList args = {"record", "--resource", resource, "--duration", "20",
                        "--out",  out.path(),   "--name", "rec"};
    // The time-domain scan records one channel; the click mode records four.
    if (mode == Mode::TimeDomain) args << "--one-channel";
    const CliRun record = Cli(args, env);
    ASSERT_EQ(record.exitCode, 0) << record.err.toStdString();
    const int channels = mode == Mode::TimeDomain ? 1 : 4;
    QStringList files;
    for (int c = 1; c <= channels; ++c)
        files << out.path() + QStringLiteral("/rec_ch%1.txt").arg(c);
    // record prints one path per line, in channel order, named after --name.
    EXPECT_EQ(record.out.trimmed().split('\n'), files);
    EXPECT_EQ(sim.Problems(), std::vector<std::string>{}) << "the simulator followed every command";

    const CliRun analyse = Cli(QStringList{"analyse", "--json"} << files, env);
    ASSERT_NE(analyse.exitCode, -1);
    // Exit codes other than 2 are allowed here; -1 would mean the run timed out.
    ASSERT_NE(analyse.exitCode, 2) << analyse.err.toStdString();
    const auto json = nlohmann::json::parse(analyse.out.toStdString());
    ASSERT_EQ(json["channels"].size(), size_t(channels));
    // The sample period in ms, per mode, turns sample indices into time.
    const double period_ms = mode == Mode::TimeDomain ? 0.5 : 0.499973;
    for (int c = 1; c <= channels; ++c) {
        SCOPED_TRACE(c);
        const auto& ch = json["channels"][c - 1];
        // 20 s at 0.5 ms per sample is 40000 samples.
        EXPECT_GE(ch["samples"].get<int>(), 40000) << "20 s of samples";
        // Channels 3 and 4 carry no clicks in the scenario and must report none.
        const std::vector<Click> expected = c == 1 ? kChannel1 : (c == 2 ? kChannel2 : std::vector<Click>{});
        const auto& found = ch["disturbances"];
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(found[i]["type"].get<int>(), expected[i].type);
            // A measured length may be off by one sample period, with 1% of slack.
            EXPECT_NEAR(found[i]["duration_ms"].get<double>(), expected[i].duration_ms, period_ms * 1.01);
            if (i == 0) continue;
            // The click mode drops its first block, so only the spacing is known.
            const double spacing_s =
                (found[i]["start"].get<int>() - found[i - 1]["start"].get<int>()) * period_ms / 1000;
            // Start times are compared as gaps between consecutive clicks, within 2 ms.
            EXPECT_NEAR(spacing_s, expected[i].start_s - expected[i - 1].start_s, 0.002);
        }
    }
}

// The scenarios shipped for trying the program give the verdicts their names promise.
TEST(ShippedScenarios, GiveTheirVerdicts) {
    const struct {
        const char* name;
        bool fourChannels;
        std::vector<std::string> status;
        int fridgePairs;  // on every channel
    } cases[] = {
        {"appliance_passes", false, {"PASSED"}, 0},
        {"appliance_fails_quartile", false, {"FAILED"}, 0},
        {"thermostat_four_channels", true, {"PASSED", "PASSED", "PASSED", "PASSED"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At speed 100 the 120 s recording takes about 1.2 s of real time.
        test::SimProcess sim({"--scenario",
                              QStringLiteral(TARVEX_SOURCE_DIR "/resources/scenarios/%1.json").arg(c.name),
                              "--speed", "100"});
        ASSERT_TRUE(sim.Running());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARVEX_VISA", "builtin");
        QTemporaryDir out;
        QStringList args = {"record", "--resource", sim.SocketResource(), "--duration", "120",
                            "--out",  out.path()};
        if (!c.fourChannels) args << "--one-channel";
        const CliRun record = Cli(args, env);
        ASSERT_EQ(record.exitCode, 0) << record.err.toStdString();
        // The files that analyse reads are the paths that record printed.
        const CliRun analyse = Cli(QStringList{"analyse", "--json"} << record.out.trimmed().split('\n'), env);
        ASSERT_NE(analyse.exitCode, 2) << analyse.err.toStdString();
        const auto json = nlohmann::json::parse(analyse.out.toStdString());
        std::vector<std::string> status;
        for (const auto& ch : json["channels"]) {
            status.push_back(ch["status"].get<std::string>());
            EXPECT_EQ(ch["fridge_pairs"].get<int>(), c.fridgePairs);
        }
        EXPECT_EQ(status, c.status);
        if (std::string(c.name) == "appliance_fails_quartile") {
            EXPECT_EQ(json["channels"][0]["upper_quartile"].get<double>(), 50)
                << "three of six clicks above Lq";
        }
    }
}

// The four link and mode pairs each get a readable test name, such as SocketTimeDomain.
INSTANTIATE_TEST_SUITE_P(LinksAndModes, SimRecordTest,
                         ::testing::Combine(::testing::Values(Link::Socket, Link::Vxi11),
                                            ::testing::Values(Mode::TimeDomain, Mode::ClickMode)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param) == Link::Socket ? "Socket"
                                                                                        : "Vxi11") +
                                    (std::get<1>(test.param) == Mode::TimeDomain ? "TimeDomain"
                                                                                 : "ClickMode");
                         });

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST(SimScenario, FileWithAFaultIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/bad.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "{\n  \"channels\": [\n    { \"noise\": { \"level_dbuv\": 30 },\n"
        "      \"events\": [ { \"start_s\": 1, \"duration_ms\": 0, \"level_dbuv\": 80 } ] } ]\n}\n");
    f.close();
    QProcess sim;
    // --no-portmap is passed to the simulator along with the faulty scenario file.
    sim.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-sim"), {"--scenario", path, "--no-portmap"});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 2);
    // The error is exactly one line: the program name, the file path with its line, and the fault.
    EXPECT_EQ(QString::fromUtf8(sim.readAllStandardError()).trimmed(),
              "tarvex-sim: " + path + ":4: \"duration_ms\" must be above 0");
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty()) << "no endpoint is opened";
}

}  // namespace
}  // namespace tarvex
