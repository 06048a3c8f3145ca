// Connect's decisions over the fake VISA library, and the closing at program end.
#include <gtest/gtest.h>

#include "FakeVisaLibrary.h"
#include "ReceiverTable.h"
#include "ScriptedMessages.h"
#include "TempEnv.h"
#include "base/ErrorSink.h"
#include "receiver/Connect.h"
#include "state/ProgramState.h"

namespace tarvex {
namespace {

class ConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r); });
        // Tests that use the fixture's state talk to this fake. ReceiverTable builds its own state
        // for each row.
        state.Visa = fake;
    }
    void TearDown() override { SetReportObserver(nullptr); }
    test::TempEnv env;
    std::shared_ptr<test::FakeVisaLibrary> fake = std::make_shared<test::FakeVisaLibrary>();
    cProgramState state;
    test::StdScriptedMessages messages;
    std::vector<ErrorReport> reports;
};

TEST_F(ConnectTest, ReceiverTable) {
    // Each row gets a fresh fake, state and messages, so no writes, replies or flags carry over
    // from the previous row.
    for (const auto& c : test::ReceiverCases()) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<test::FakeVisaLibrary>();
        fake->replies["*IDN?"] = std::string(c.idn) + "\n";
        // The option reply is set for every row, but the expected writes include "*OPT?" only for
        // type 3.
        fake->replies["*OPT?"] = std::string(c.opt) + "\n";
        cProgramState s;
        s.Visa = fake;
        test::StdScriptedMessages m;
        EXPECT_TRUE(Connect(s, s.g_MeasSettings, m, QStringLiteral("TCPIP::10.1.1.1::INSTR")));
        EXPECT_EQ(fake->openedResource, "TCPIP::10.1.1.1::INSTR");
        // The VISA time-out attribute is in milliseconds, so 10000 is 10 s.
        EXPECT_EQ(fake->timeout, 10000u);
        EXPECT_EQ(s.ReceiverType, c.type);
        EXPECT_DOUBLE_EQ(s.FirmwareVersion, c.firmware);
        EXPECT_EQ(s.g_MeasSettings.MCM, c.mcm);
        EXPECT_EQ(s.g_MeasSettings.MCM_av, c.type == 0 ? true : c.mcm);
        EXPECT_EQ(s.g_MeasSettings.blnQ47Mandatory, c.q47);
        EXPECT_DOUBLE_EQ(s.g_MeasSettings.ExactMeasTime_us(), c.exactMeasTime);
        EXPECT_EQ(fake->writes, test::ExpectedCommands(c));
        EXPECT_EQ(m.Texts(), test::ExpectedMessages(c));
        if (c.type == 3) {
            EXPECT_TRUE(s.ReceiverOptions.trimmed().startsWith(QLatin1String(c.opt)));
        }
    }
    // No row, including the unsupported ones, may produce an error report.
    EXPECT_TRUE(reports.empty());
}

TEST_F(ConnectTest, WrongAddressGivesTheMessageAndLeavesTheTypeAlone) {
    fake->openStatus = VI_ERROR_RSRC_NFOUND;
    // Connect still returns true when the resource cannot be opened; the failure appears only as a
    // box and a report.
    EXPECT_TRUE(Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::nowhere::INSTR")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Could not find device. Please check VISA address.");
    EXPECT_EQ(messages.shown[0].style, kMsgExclamation);
    EXPECT_EQ(messages.shown[0].title, "Error");
    // The session stays 0, and with no session nothing is written.
    EXPECT_EQ(state.VisaSession, 0u);
    EXPECT_EQ(state.ReceiverType, 0);
    EXPECT_TRUE(state.g_MeasSettings.MCM_av);
    EXPECT_TRUE(fake->writes.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, QStringLiteral("VI_ERROR_RSRC_NFOUND"));
    EXPECT_EQ(reports[0].style, 16);
    EXPECT_EQ(reports[0].title, QStringLiteral("Error"));
}

TEST_F(ConnectTest, FailedResourceManagerIsReported) {
    fake->openDefaultRMStatus = VI_ERROR_SYSTEM_ERROR;
    fake->openStatus = VI_ERROR_INV_OBJECT;
    // With both the resource manager and the open failing, the VISA initialisation report comes
    // first, and the user sees the same box as for a wrong address.
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("GPIB0::20::INSTR"));
    ASSERT_GE(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, QStringLiteral("Error while initializing VISA"));
    EXPECT_EQ(reports[0].style, 16);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Could not find device. Please check VISA address."});
}

TEST_F(ConnectTest, FailedTimeOutSettingCountsAsNoDevice) {
    // The open succeeds, but a failed time-out setting leads to the no-device message and to no
    // writes at all.
    fake->setAttributeStatus = VI_ERROR_NSUP_ATTR;
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::10.1.1.1::INSTR"));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"Could not find device. Please check VISA address."});
    EXPECT_TRUE(fake->writes.empty());
}

TEST_F(ConnectTest, SilentReceiverIsNamedAsSilent) {
    // No reply: the read times out; that is said, not "not supported".
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::10.1.1.1::INSTR"));
    EXPECT_EQ(state.ReceiverType, 0);
    EXPECT_EQ(state.FirmwareVersion, 0);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"TCPIP::10.1.1.1::INSTR: no answer within 10 s (VI_ERROR_TMO)"});
    EXPECT_EQ(messages.shown[0].style, kMsgExclamation);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, QStringLiteral("VI_ERROR_TMO"));
}

TEST_F(ConnectTest, OverlongReplyIsCutAtTheHundredByteBuffer) {
    // The fake would return 5000 bytes, but Connect never asks for more than 100 at a time, and
    // the cut-off text does not identify a receiver.
    fake->floodBytes = 5000;
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::10.1.1.1::INSTR"));
    EXPECT_EQ(fake->largestReadCount, 100u);
    EXPECT_EQ(state.ReceiverType, 0);
}

TEST_F(ConnectTest, ConnectOnlyEverSetsMcm) {
    state.g_MeasSettings.MCM = true;  // left from before
    // Firmware 1.00 would give MCM off (see the Vant100 row), but an MCM setting already on stays
    // on.
    fake->replies["*IDN?"] = "Norvik,VANT-7,1,1.00\n";
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::10.1.1.1::INSTR"));
    EXPECT_TRUE(state.g_MeasSettings.MCM);
    EXPECT_TRUE(state.g_MeasSettings.MCM_av);
}

TEST(FirmwareVersion, FromTheLastField) {
    // The version is the leading number of the last comma-separated field, after blanks. "1.50
    // SP2" gives 1.5, and with no comma the whole text is that field, so "3.1" gives 3.1. "V1.2",
    // "no commas 3.1", "beta" and an empty or blank field all give 0.
    const std::pair<const char*, double> cases[] = {
        {"a,b,c,1.50 SP2", 1.5},
        {"a,b,c, 2.26\n   ", 2.26},
        {"a,b,c,V1.2", 0},
        {"no commas 3.1", 0},
        {"3.1", 3.1},
        {"a,b,c,", 0},
        {"a,b,c,4.0,beta", 0},
        {"a,b,c,-1.5", -1.5},
        {"                    ", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(FirmwareVersionOf(text), expected) << text;
}

TEST_F(ConnectTest, CloseGoesToLocalThenClosesSessionThenManager) {
    fake->replies["*IDN?"] = "Norvik,KORA 3,1,3.9\n";
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::10.1.1.1::INSTR"));
    // On close, a REN call with mode 2 goes to the session. Then the session is closed and after
    // it the resource manager, and both handles are reset to 0.
    CloseReceiver(state);
    ASSERT_EQ(fake->renCalls.size(), 1u);
    EXPECT_EQ(fake->renCalls[0], std::make_pair(test::FakeVisaLibrary::kSession, uint16_t{2}));
    EXPECT_EQ(fake->closed,
              (std::vector<ViSession>{test::FakeVisaLibrary::kSession, test::FakeVisaLibrary::kRm}));
    EXPECT_EQ(state.VisaSession, 0u);
    EXPECT_EQ(state.VisaDefaultRM, 0u);
}

TEST_F(ConnectTest, CloseWithoutSessionClosesOnlyTheManager) {
    fake->openStatus = VI_ERROR_RSRC_NFOUND;
    // The open fails, so there is no session, and close neither sends a REN call nor closes a
    // session; it closes only the manager.
    Connect(state, state.g_MeasSettings, messages, QStringLiteral("TCPIP::10.1.1.1::INSTR"));
    CloseReceiver(state);
    EXPECT_TRUE(fake->renCalls.empty());
    EXPECT_EQ(fake->closed, std::vector<ViSession>{test::FakeVisaLibrary::kRm});
}

}  // namespace
}  // namespace tarvex
