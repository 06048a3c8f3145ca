// The simulator's measuring side in process: its quasi-peak detector model
// against the closed form, scenario files and their faults, reproducible
// samples, replay of a recording, the state checks of its set-up, and the
// blocks and status bits it serves.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <thread>

#include "MeasuringReceiver.h"
#include "QpDetector.h"
#include "ScenarioFile.h"
#include "SignalSource.h"
#include "SimDevice.h"
#include "data/MeasurementFile.h"

namespace tarvex::sim {
namespace {

TEST(QpDetector, StepResponseIsTheClosedForm) {
    // A step from nothing to u at t = 0 keeps the diode conducting: the
    // detector charges towards v_inf = u Td/(Tc+Td) with rate b = 1/Tc + 1/Td,
    // and the critically damped meter (rate a = 1/Tm) follows:
    // y(t) = v_inf [1 - e^-at (1 + at) - (A e^-bt - A e^-at + C t e^-at)],
    // A = a^2/(a-b)^2, C = a^2/(b-a).
    const double dt = 500e-6;
    // At 60 dBuV the linear amplitude u is 10^(60/20) = 1000.
    const double level = 60;  // dBuV
    const double u = std::pow(10.0, level / 20);
    const double tc = QpDetector::kChargeTime_s, td = QpDetector::kDischargeTime_s,
                 tm = QpDetector::kMeterTime_s;
    // The three constants b, a and vInf are the terms of the closed form in the comment above,
    // built from the detector's own time constants so the test follows any change to them.
    const double b = 1 / tc + 1 / td, a = 1 / tm, vInf = u * td / (tc + td);
    const double A = a * a / ((a - b) * (a - b)), C = a * a / (b - a);
    QpDetector qp(dt);
    double largestError = 0;
    // 4000 steps of 500 us each give the two seconds, long enough for the slow meter to settle.
    for (int k = 1; k <= 4000; ++k) {  // two seconds
        qp.Step(level);
        const double t = k * dt;
        const double y = vInf * (1 - std::exp(-a * t) * (1 + a * t) -
                                 (A * std::exp(-b * t) - A * std::exp(-a * t) + C * t * std::exp(-a * t)));
        // The error is taken relative to vInf, so the 1e-9 bound does not depend on the input
        // level.
        largestError = std::max(largestError, std::fabs(qp.Deflection() - y) / vInf);
    }
    EXPECT_LT(largestError, 1e-9);
    // After two seconds of a steady input the reading in dB must come back to the input level
    // within 0.001 dB.
    EXPECT_NEAR(qp.Reading(), level, 1e-3) << "a steady input reads its own level";
}

TEST(QpDetector, ShortClickReadsWellBelowItsPeak) {
    // A 5 ms click charges the detector almost fully; the slow meter then
    // shows about 2 e^-2 of it (-11.3 dB) some 300 ms later.
    QpDetector qp(500e-6);
    // Settle(20) is called before the run; outside the click the input is also 20 dBuV.
    qp.Settle(20);
    double peak = -200;
    int peakAt = 0;
    for (int k = 0; k < 2000; ++k) {
        // The first 10 steps of 0.5 ms make the 5 ms click at 90 dBuV; the highest reading and its
        // step index are kept.
        const double r = qp.Step(k < 10 ? 90 : 20);
        if (r > peak) peak = r, peakAt = k;
    }
    // 2 e^-2 is about 0.271, and 20 log10(0.271) is about -11.3 dB, so the peak must read near
    // 78.7 dBuV.
    EXPECT_NEAR(peak, 90 - 11.3, 0.3);
    // peakAt * 0.5 turns the step index into milliseconds, which must fall within 15 ms of 325 ms.
    EXPECT_NEAR(peakAt * 0.5, 325, 15);
}

// Expects the parse to fail and returns its error text, so each case only has to compare the
// message.
std::string ParseError(const std::string& text) {
    std::string error;
    EXPECT_FALSE(ParseScenario(text, "s.json", &error).has_value()) << text;
    return error;
}

TEST(ScenarioFile, FaultsNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\n \"channels\": [\n", "s.json:3: "},  // syntax: the text ends early
        {"{\"channels\": []}", "s.json:1: \"channels\" must hold one to four channels"},
        {"{\n\"channels\": [{\"noise\": {\"level_dbuv\": 30}}],\n\"speed\": 3}",
         "s.json:3: unknown key \"speed\""},
        {"{\"channels\": [\n {\"noise\": {\"level_dbuv\": 30},\n  \"events\": [{\"start_s\": 1,\n"
         "   \"duration_ms\": 0, \"level_dbuv\": 80}]}]}",
         "s.json:4: \"duration_ms\" must be above 0"},
        {"{\"channels\": [{\"noise\": {\"level_dbuv\": 30}, \"events\": [\n"
         "{\"start_s\": 1, \"duration_ms\": 5, \"level_dbuv\": 80, \"count\": 3}]}]}",
         "s.json:2: an event with \"count\" above 1 needs \"period_ms\""},
        {"{\"channels\": [{\"noise\": {\"level_dbuv\": \"loud\"}}]}",
         "s.json:1: \"level_dbuv\" must be a number"},
        {"{\"channels\": [{}]}", "s.json:1: a channel without \"replay\" needs \"noise\""},
        {"{\"channels\": [{\"replay\": \"no/such/file.txt\"}]}", "s.json:1: cannot read the replay file"},
        {"{\"channels\": [{\"noise\": {\"level_dbuv\": 30}}],\n \"overload\": [{\"start_s\": -1, "
         "\"duration_s\": 1}]}",
         "s.json:2: \"start_s\" must be from 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = ParseError(c.text);
        // rfind with position 0 can only match at the start, so this is a starts-with check on the
        // expected prefix.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Usage errors as tarvex-cli gives them: one line naming the program, exit 2
// (not CLI11's own codes 105, 109, 114 and two lines).
TEST(SimCommandLine, UsageErrorsAreOneLineAndExitTwo) {
    // The five cases are a value out of range, an unknown option, a non-numeric port, a stray
    // positional argument and a missing scenario file.
    const QStringList cases[] = {{"--speed", "0"},
                                 {"--no-such-option"},
                                 {"--socket-port", "port"},
                                 {"extra"},
                                 {"--scenario", "/no/such/scenario.json"}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-sim"), args);
        // Waits up to 10 s; a process that hangs fails the case instead of blocking the run.
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.startsWith("tarvex-sim: ")) << err.constData();
        // Exactly one newline means a single line of error text.
        EXPECT_EQ(err.count('\n'), 1) << err.constData();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

// Each bundled scenario is loaded from the source tree and must parse without error.
TEST(ScenarioFile, ShippedScenariosLoad) {
    for (const char* name :
         {"appliance_passes.json", "appliance_fails_quartile.json", "thermostat_four_channels.json"}) {
        SCOPED_TRACE(name);
        std::string error;
        const auto spec = LoadScenario(std::string(TARVEX_SOURCE_DIR "/resources/scenarios/") + name, &error);
        EXPECT_TRUE(spec.has_value()) << error;
    }
}

// --scenario takes a path or the name of a bundled scenario; a path that is
// not there is never swapped for a bundled file of the same name.
TEST(ScenarioFile, FindsAPathOrABundledName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string bundled = root + "/share/scenarios";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bundled)));
    // The files are created empty; FindScenario only has to find them, not parse them.
    for (const std::string& file : {bundled + "/quiet.json", bundled + "/busy.json", root + "/own.json"}) {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        std::string given;
        std::string found;  // empty: refused
    };
    // A path that exists is returned unchanged, and a bare name with or without .json is looked up
    // in the bundled folder; a path that does not exist, a name with a folder part, an unknown
    // name and an empty string are all refused.
    const Case cases[] = {
        {root + "/own.json", root + "/own.json"},
        {"quiet", bundled + "/quiet.json"},
        {"busy.json", bundled + "/busy.json"},
        {root + "/quiet", ""},
        {"sub/quiet", ""},
        {"loud", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string error;
        EXPECT_EQ(FindScenario(c.given, bundled, &error), c.found);
        if (c.found.empty()) {
            // Every refusal lists the bundled names; the order busy, quiet is alphabetical.
            EXPECT_NE(error.find("the bundled scenarios are busy, quiet"), std::string::npos) << error;
        }
    }
    std::string error;
    // With no bundled folder given, the error says that no bundled scenarios exist.
    EXPECT_EQ(FindScenario("quiet", "", &error), "");
    EXPECT_NE(error.find("no bundled scenarios"), std::string::npos) << error;
}

// The first `count` PK and QP samples of a source.
std::vector<float> Samples(ChannelSource source, int count) {
    // PK and QP values are interleaved, so sample i's PK is at 2i and its QP at 2i + 1.
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        float pk = 0, qp = 0;
        source.Next(&pk, &qp);
        out.push_back(pk);
        out.push_back(qp);
    }
    return out;
}

TEST(ChannelSource, SeedMakesTheSamplesRepeatable) {
    ChannelSpec spec;
    spec.noiseLevel_dBuV = 30;
    spec.noiseSpread_dB = 2;
    // The fields read as start 10 ms, 5 ms long, 90 dBuV, two events, 100 ms apart; at 0.5 ms per
    // sample they cover samples 20 to 29 and 220 to 229.
    spec.events.push_back({0.01, 5, 90, 2, 100});  // at 10 ms and 110 ms, 10 samples each
    const auto a = Samples(ChannelSource(spec, nullptr, 500e-6, 7, 0), 400);
    // Same spec, seed and channel must give identical samples; changing the seed or the channel
    // index must change them.
    EXPECT_EQ(a, Samples(ChannelSource(spec, nullptr, 500e-6, 7, 0), 400));
    EXPECT_NE(a, Samples(ChannelSource(spec, nullptr, 500e-6, 8, 0), 400));
    EXPECT_NE(a, Samples(ChannelSource(spec, nullptr, 500e-6, 7, 1), 400)) << "channels have their own noise";
    // Inside both events the PK value is exactly the event level.
    for (int k : {20, 29, 220, 229})
        EXPECT_EQ(a[2 * k], 90.0f) << k;
    // One sample before and one after each event the PK value falls back to the 30 dBuV noise,
    // well under 50.
    for (int k : {19, 30, 219, 230})
        EXPECT_LT(a[2 * k], 50.0f) << k;
    // Index 2 * 399 + 1 is the QP value of the last of the 400 samples.
    EXPECT_GT(a[2 * 399 + 1], 60.0f) << "the QP trace has risen after the two clicks";
}

TEST(ChannelSource, ReplaysARecordingInOrder) {
    std::string error;
    const auto recording = LoadRecording(TARVEX_TEST_DATA_DIR "/analyse_pass.txt", &error);
    ASSERT_TRUE(recording) << error;
    const MeasurementFileInfo info =
        InspectMeasurementFile(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_pass.txt"));
    // The loaded recording must hold as many PK and QP samples as the file inspector counts.
    EXPECT_EQ(static_cast<int64_t>(recording->pk.size()), info.pkSamples);
    EXPECT_EQ(static_cast<int64_t>(recording->qp.size()), info.qpSamples);
    ChannelSpec spec;
    // Any non-empty replay path is enough here because the recording itself is passed in.
    spec.replayPath = "x";
    ChannelSource source(spec, recording, 500e-6, 1, 0);
    // Two samples more than the recording holds, to see what the source gives past its end.
    const auto played = Samples(source, static_cast<int>(recording->pk.size()) + 2);
    // A stride of 997 checks samples spread over the whole recording without comparing every one.
    for (size_t i = 0; i < recording->pk.size(); i += 997) {
        EXPECT_EQ(played[2 * i], recording->pk[i]);
        EXPECT_EQ(played[2 * i + 1], recording->qp[i]);
    }
    // played.size() - 2 is the PK value of the last sample played, which lies past the recording's
    // end.
    EXPECT_EQ(played[played.size() - 2], recording->pk.back()) << "past its end it holds the last levels";
}

// A simulated receiver in process, its log in a temporary folder.
class MeasuringDevice {
public:
    // m_dir is declared before m_device, so the folder exists when the device is built with its
    // log path inside it; in reverse order the device is also destroyed before the folder.
    explicit MeasuringDevice(ScenarioSpec spec = QuietScenario(), double speed = 1)
        : m_device("Norvik,PIRX 40,1,4.10", "Q12", (m_dir.path() + "/log").toStdString()) {
        m_device.AddScenario(std::make_unique<MeasuringReceiver>(
            std::move(spec), std::vector<std::shared_ptr<const Recording>>{}, speed, 1));
    }
    // Runs one message through the simulated device and returns its reply text.
    std::string operator()(const std::string& message) { return m_device.Execute(message); }
    SimDevice& Device() { return m_device; }
    // Problem lines in the log start with '!'; a log that cannot be opened gives an empty list.
    std::vector<std::string> Problems() const {
        QFile f(m_dir.path() + "/log");
        std::vector<std::string> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith('!')) out.push_back(line.toStdString());
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    SimDevice m_device;
};

// The click-mode set-up that the tests send message by message; dropping UNIT:POWER DBUV from it
// leaves the unit at DBM, as the last case of LogsWhatItCannotFollow expects.
const std::vector<std::string> kClickModeSetup = {"*RST",
                                                  "INST:SEL REC",
                                                  "UNIT:POWER DBUV",
                                                  "DETector1:FUNCtion POS",
                                                  ":DISPlay:window:TRACe2:mode WRIT",
                                                  "DETector2:FUNCtion QPE",
                                                  "SCAN1:TIME 500 us",
                                                  "SCAN1:INPut:ATTenuation 10 db",
                                                  "FORMat REAL,32",
                                                  "TRACe:FEED:CONTrol TVX",
                                                  "TRACe:FEED:Data 150000,500000"};

// Each case starts from a fresh device and must leave exactly one problem line in the log.
TEST(MeasuringReceiver, LogsWhatItCannotFollow) {
    const struct {
        const char* name;
        std::vector<std::string> messages;
        std::string problem;
    } cases[] = {
        {"unknown command", {"FOO:BAR 1"}, "! unknown command: FOO:BAR 1"},
        {"invalid parameter", {"UNIT:POWer FURLONGS"}, "! invalid parameter: UNIT:POWer FURLONGS"},
        {"attenuation out of range", {"INPut:ATTenuation 80"}, "! invalid parameter: INPut:ATTenuation 80"},
        {"start without a set-up",
         {"*RST", "INITiate2"},
         "! not measuring: neither the time-domain scan (FREQuency:MODE CW) nor the click mode "
         "(TRACe:FEED:CONTrol "
         "TVX) is set up"},
        {"wrong bandwidth for the frequency",
         {"*RST", "INST:SEL REC", "UNIT:POWer DBUV", "DETector:RECeiver POSitive",
          "DISPlay:WINDow1:TRACe2:MODE WRITE", "DETector2 QPEak", "FREQuency:MODE CW", "SCAN:TDOMain 10 s",
          "SWEep:TIME 500 us", "FREQuency:CENTer 100 kHZ", "BANDWIDTH:RESOLUTION 9 KHZ",
          "INPut:ATTenuation 10", "INITiate2"},
         "! not measuring: resolution bandwidth 9000 Hz, not 200 Hz at the centre frequency"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeasuringDevice sim;
        for (const auto& m : c.messages)
            sim(m);
        EXPECT_EQ(sim.Problems(), std::vector<std::string>{c.problem});
    }
    // The click-mode set-up without its unit: one problem naming it.
    MeasuringDevice sim;
    for (const auto& m : kClickModeSetup) {
        if (m != "UNIT:POWER DBUV") sim(m);
    }
    sim("INITiate2:IMMEDIATE");
    EXPECT_EQ(sim.Problems(), std::vector<std::string>{"! not measuring: unit DBM, not DBUV"});
}

// Builds a little-endian 32-bit integer, so the byte at s[at] is the lowest: 01 00 00 00 gives 1.
int32_t I32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

float F32(const std::string& s, size_t at) {
    // The four bytes are read as an integer and their bit pattern is copied into a float
    // unchanged.
    const int32_t bits = I32(s, at);
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(MeasuringReceiver, ServesClickModeBlocksAndStatus) {
    ScenarioSpec spec = QuietScenario();
    // Channel index 1 is channel 2; the event starts at 0, lasts 1000 ms, has a level of 95 dBuV
    // and runs once.
    spec.channels[1].events.push_back({0, 1000, 95, 1, 0});  // channel 2 loud for the first second
    spec.overloads.push_back({0, 1});
    // At speed 100 each real millisecond is 100 simulated milliseconds.
    MeasuringDevice sim(spec, 100);
    for (const auto& m : kClickModeSetup)
        sim(m);
    // 512 enables bit 9 of the operation register, and 136 is 128 + 8, which enables bits 7 and 3
    // of the status byte; the test then looks for bit 7 (0x80).
    sim("STATus:OPERation:ENABle 512");
    sim("*SRE 136");
    sim("INITiate2:IMMEDIATE");
    EXPECT_TRUE(sim.Problems().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // two seconds of data at speed 100
    EXPECT_NE(sim.Device().StatusByte(false) & 0x80, 0);
    EXPECT_EQ(sim("STAT:OPER?"), "512\n");
    // Two units in one message: the reply holds the block, then ;1 from *OPC?.
    const std::string reply = sim("TRACE:DATA? SCAN; *OPC?");
    ASSERT_EQ(reply.substr(0, 1), "#");
    // The block header is #, one digit giving how many length digits follow, then the byte count.
    const size_t digits = static_cast<size_t>(reply[1] - '0');
    const size_t length = std::stoul(reply.substr(2, digits));
    const std::string block = reply.substr(2 + digits, length);
    EXPECT_EQ(reply.substr(2 + digits + length), ";1\n") << "the *OPC? answer follows the block";
    // The counts at offsets 4, 8 and 12 must agree, and the block is 24 bytes plus 8 per count,
    // room for two four-byte floats per value.
    const int32_t n = I32(block, 4);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n % 4, 0);
    EXPECT_EQ(I32(block, 8), n);
    EXPECT_EQ(I32(block, 12), n);
    EXPECT_EQ(block.size(), 24 + 8 * static_cast<size_t>(n));
    // Offsets 24 and 28 hold the first values of channels 1 and 2.
    EXPECT_EQ(F32(block, 24 + 4 * 1), 95.0f) << "channel 2's first PK value";
    EXPECT_LT(F32(block, 24 + 4 * 0), 40.0f) << "channel 1 is quiet";
    EXPECT_EQ(sim("STATus:QUEStionable:POWer:CONDition?"), "1\n") << "the overload holds";
    EXPECT_EQ(sim("SCAN1:INPut:ATTenuation?"), "10\n");
    sim("ABORt");
    // After ABORt the operation condition register reads 0.
    EXPECT_EQ(sim("STATus:OPERation:CONDition?"), "0\n");
}

}  // namespace
}  // namespace tarvex::sim

namespace tarvex::sim {
namespace {

// Faults on request: a pause holds the data back, one block is longer than
// the program's buffer, the connections are dropped at the given time.
TEST(MeasuringReceiver, FaultsOnRequest) {
    ScenarioSpec spec = QuietScenario();
    // The pause starts at 0 and lasts 3600 s, so at speed 1000 it holds for 3.6 s of real time,
    // far longer than the 20 ms wait.
    spec.pauses.push_back({0, 3600});
    MeasuringDevice paused(spec, 1000);
    for (const auto& m : kClickModeSetup)
        paused(m);
    paused("INITiate2:IMMEDIATE");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(paused("STAT:OPER?"), "0\n") << "nothing is delivered during a pause";

    spec = QuietScenario();
    // An oversized block time of 0 makes the first block oversized, and the connections drop after
    // 30 simulated seconds, 300 ms of real time at speed 100.
    spec.oversizedBlock_s = 0;
    spec.dropConnection_s = 30;
    MeasuringDevice faulty(spec, 100);
    for (const auto& m : kClickModeSetup)
        faulty(m);
    const auto start = std::chrono::steady_clock::now();
    faulty("INITiate2:IMMEDIATE");
    // The connection generation is taken before any block is read, so a drop shows up as a changed
    // value.
    const uint32_t generation = faulty.Device().ConnectionGeneration();
    const std::string oversized = faulty("TRACE:DATA? SCAN");
    // #7 followed by 3250005 is a block header with seven length digits; the reply is 9 header
    // bytes, the block and a newline.
    EXPECT_EQ(oversized.substr(0, 9), "#73250005");
    EXPECT_EQ(oversized.size(), 9 + 3250005 + 1);
    EXPECT_NE(faulty("TRACE:DATA? SCAN").substr(0, 9), "#73250005") << "then normal blocks again";
    // The no-drop check runs only if under 250 real ms (25 simulated seconds) have passed, so a
    // slow machine cannot make it fail.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(250)) {
        EXPECT_EQ(faulty.Device().ConnectionGeneration(), generation) << "not dropped before its time";
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(350));  // 35 s at speed 100
    // The drop is seen only once another message is handled, so one is sent after the 30 s mark.
    faulty("STAT:OPER?");
    EXPECT_NE(faulty.Device().ConnectionGeneration(), generation)
        << "the links close before the next message";
}

}  // namespace
}  // namespace tarvex::sim
