// End to end: Connect and the closing over the built-in VISA library against
// tarvex-sim, on the raw socket and on VXI-11, checking what the simulator
// received.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "ReceiverTable.h"
#include "ScriptedMessages.h"
#include "SimProcess.h"
#include "TempEnv.h"
#include "base/ErrorSink.h"
#include "receiver/Connect.h"
#include "receiver/visa/VisaLibrary.h"
#include "state/ProgramState.h"

namespace tarvex {
namespace {

// Every test in the suite runs once on each link.
enum class Link { Socket, Vxi11 };

class SimConnectTest : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override {
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r.text.toStdString()); });
        qputenv("TARVEX_VISA", "builtin");
    }
    void TearDown() override {
        SetReportObserver(nullptr);
        qunsetenv("TARVEX_VXI11_PORT");
    }
    // The resource of the simulator on the link under test.
    QString ResourceOf(const test::SimProcess& sim) {
        if (GetParam() == Link::Socket) return sim.SocketResource();
        qputenv("TARVEX_VXI11_PORT", QByteArray::number(sim.InstrPort()));
        return QStringLiteral("TCPIP::127.0.0.1::INSTR");
    }
    test::TempEnv env;
    std::vector<std::string> reports;
};

TEST_P(SimConnectTest, ReceiverTable) {
    for (const auto& c : test::ReceiverCases()) {
        SCOPED_TRACE(c.name);
        // Each row gets its own simulator that answers with the row's identity and option strings.
        test::SimProcess sim({"--idn", c.idn, "--opt", c.opt});
        ASSERT_TRUE(sim.Running());
        cProgramState state;
        test::StdScriptedMessages messages;
        EXPECT_TRUE(Connect(state, state.g_MeasSettings, messages, ResourceOf(sim)));
        EXPECT_EQ(state.ReceiverType, c.type);
        EXPECT_DOUBLE_EQ(state.FirmwareVersion, c.firmware);
        EXPECT_EQ(state.g_MeasSettings.MCM, c.mcm);
        // A type-0 row must leave MCM_av true whatever its mcm value.
        EXPECT_EQ(state.g_MeasSettings.MCM_av, c.type == 0 ? true : c.mcm);
        EXPECT_EQ(state.g_MeasSettings.blnQ47Mandatory, c.q47);
        EXPECT_DOUBLE_EQ(state.g_MeasSettings.ExactMeasTime_us(), c.exactMeasTime);
        EXPECT_EQ(messages.Texts(), test::ExpectedMessages(c));
        CloseReceiver(state);
        const auto expected = test::ExpectedCommands(c);
        // The commands logged after CloseReceiver must equal the row's command list.
        EXPECT_EQ(sim.WaitForLog(expected.size()), expected);
        if (GetParam() == Link::Vxi11) {
            // On VXI-11 the log also holds the link events, and device_local must come just before
            // destroy_link.
            const auto all = sim.WaitForLog(expected.size() + 3, true);
            ASSERT_GE(all.size(), 2u);
            EXPECT_EQ(all[all.size() - 2], "@device_local") << "go to local before the link closes";
            EXPECT_EQ(all.back(), "@destroy_link");
        }
    }
    // gtest evaluates the streamed text only on failure, so front() is called only when reports is
    // not empty.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_P(SimConnectTest, NoAnswerWithinTheTimeOut) {
    // The simulator never answers, so Connect waits out the 10 s time-out it sets.
    test::SimProcess sim({"--no-reply"});
    ASSERT_TRUE(sim.Running());
    cProgramState state;
    test::StdScriptedMessages messages;
    QElapsedTimer clock;
    clock.start();
    Connect(state, state.g_MeasSettings, messages, ResourceOf(sim));
    EXPECT_GE(clock.elapsed(), 9900);
    EXPECT_LT(clock.elapsed(), 11000) << "the read gives up at the 10 s time-out";
    // A time-out leaves no receiver type, and the message names the resource and VI_ERROR_TMO.
    EXPECT_EQ(state.ReceiverType, 0);
    // Silence is said as silence, not as an unsupported receiver.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{ResourceOf(sim).toStdString() +
                                                         ": no answer within 10 s (VI_ERROR_TMO)"});
    EXPECT_EQ(reports, std::vector<std::string>{"VI_ERROR_TMO"});
    CloseReceiver(state);
}

TEST_P(SimConnectTest, SlowAnswerWithinTheTimeOutIsTaken) {
    // Slower than VISA's default time-out of 2 s, well inside the 10 s Connect sets.
    test::SimProcess sim({"--idn", "Norvik,MELT30,1,2.0", "--reply-delay-ms", "2500"});
    ASSERT_TRUE(sim.Running());
    cProgramState state;
    test::StdScriptedMessages messages;
    Connect(state, state.g_MeasSettings, messages, ResourceOf(sim));
    EXPECT_EQ(state.ReceiverType, 2);
    EXPECT_TRUE(reports.empty());
    CloseReceiver(state);
}

TEST_P(SimConnectTest, ReceiverVanishingMidReply) {
    // The link drops after 10 bytes. The truncated identity matches no model, and the loss is
    // reported quickly instead of waiting for the time-out.
    test::SimProcess sim({"--idn", "Norvik,VANT-7,1,1.50 SP2", "--drop-after-bytes", "10"});
    ASSERT_TRUE(sim.Running());
    cProgramState state;
    test::StdScriptedMessages messages;
    QElapsedTimer clock;
    clock.start();
    Connect(state, state.g_MeasSettings, messages, ResourceOf(sim));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(state.ReceiverType, 0) << "\"Norvik,VAN\" names no model";
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{ResourceOf(sim).toStdString() +
                                                         ": connection lost (VI_ERROR_CONN_LOST)"});
    EXPECT_EQ(reports, std::vector<std::string>{"VI_ERROR_CONN_LOST"});
    CloseReceiver(state);  // on a lost link: no hang, no crash
}

TEST_P(SimConnectTest, WrongAddress) {
    QString resource;
    {
        // A port that was just in use and is now closed.
        test::SimProcess gone;
        ASSERT_TRUE(gone.Running());
        resource = ResourceOf(gone);
    }
    const std::pair<QString, std::string> cases[] = {
        {resource, "VI_ERROR_RSRC_NFOUND"},
        {QStringLiteral("TCPIP::127.0.0.1::inst0::SOCKET"), "VI_ERROR_INV_RSRC_NAME"},
        {QStringLiteral("GPIB0::20::INSTR"), "VI_ERROR_RSRC_NFOUND"},
    };
    for (const auto& [address, name] : cases) {
        SCOPED_TRACE(address.toStdString());
        reports.clear();
        cProgramState state;
        test::StdScriptedMessages messages;
        // Connect returns true even when no device is found; the session stays 0 and MCM_av stays
        // true.
        EXPECT_TRUE(Connect(state, state.g_MeasSettings, messages, address));
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{"Could not find device. Please check VISA address."});
        EXPECT_EQ(state.VisaSession, 0u);
        EXPECT_EQ(state.ReceiverType, 0);
        EXPECT_TRUE(state.g_MeasSettings.MCM_av);
        EXPECT_EQ(reports, std::vector<std::string>{name});
        CloseReceiver(state);
    }
}

TEST_P(SimConnectTest, StatusByteAndOperationRegister) {
    // This test talks to the status registers directly over the built-in library and does not use
    // Connect.
    test::SimProcess sim;
    ASSERT_TRUE(sim.Running());
    auto visa = CreateBuiltinVisaLibrary();
    ViSession rm = 0, vi = 0;
    ASSERT_EQ(visa->viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(visa->viOpen(rm, ResourceOf(sim).toLatin1().constData(), 0, 0, &vi), VI_SUCCESS);
    auto write = [&](const std::string& text) {
        uint32_t n = 0;
        return visa->viWrite(vi, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &n);
    };
    auto query = [&](const std::string& text) {
        EXPECT_EQ(write(text), VI_SUCCESS);
        char buf[100];
        uint32_t n = 0;
        visa->viRead(vi, reinterpret_cast<uint8_t*>(buf), sizeof buf, &n);
        return std::string(buf, n);
    };
    uint16_t stb = 0xFFFF;
    EXPECT_EQ(visa->viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0);
    EXPECT_EQ(query("STAT:OPER?"), "0\n");
    EXPECT_EQ(query("STATus:OPERation:ENABle 512;STATus:OPERation:ENABle?"), "512\n");
    // An unknown query raises the event-status summary bit once it is enabled.
    EXPECT_EQ(write("*ESE 32"), VI_SUCCESS);
    EXPECT_EQ(write("NOSUCH:THING?"), VI_SUCCESS);
    EXPECT_EQ(visa->viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb, 0x20);
    EXPECT_EQ(query("*STB?;*CLS;*STB?"), "32;0\n");
    // Closing the resource manager also closes the session opened from it.
    EXPECT_EQ(visa->viClose(rm), VI_SUCCESS);
}

// The name generator gives the test names the suffixes Socket and Vxi11.
INSTANTIATE_TEST_SUITE_P(Links, SimConnectTest, ::testing::Values(Link::Socket, Link::Vxi11),
                         [](const auto& test) { return test.param == Link::Socket ? "Socket" : "Vxi11"; });

}  // namespace
}  // namespace tarvex
