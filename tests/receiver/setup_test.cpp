// The two receiver set-ups against tarvex-sim: the commands it logged,
// compared with the set-up tables, and the simulator's verdict that they
// leave it in a state it can measure in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ScriptedMessages.h"
#include "SimProcess.h"
#include "TempEnv.h"
#include "base/ErrorSink.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/VisaLibrary.h"
#include "state/ProgramState.h"

namespace tarvex {
namespace {

using Lines = std::vector<std::string>;

// Commands the scan set-up must send for Settings(1) on a kReceiverVant receiver: 120 s run, 150
// kHz, automatic attenuation. Lines are compared as exact text, double blanks included. The other
// cases derive from this table with Replace.
const Lines kScanMode = {
    "SYSTem:PRESet:COMPatible REC",
    "MMEMory:LOAD:AUTO 1, 'FACTORY'",
    "*RST;*CLS",
    "SYSTem:DISPlay:UPDate ON",
    "INSTrument:SELect Receiver",
    "UNIT:POWer DBUV",
    "INP:TYPE INPUT1",
    "INPut:LISN:TYPE OFF",
    "INPut:LISN:PHASe N",
    "INPut:LISN:FILTer:HPAS OFF",
    "FORMat ASCii",
    "*SRE 136",
    "STATus:OPERation:ENABle 512",
    "TRACe:FEED:CONTrol ALWays",
    "INITiate2:CONTinuous OFF",
    "FREQuency:MODE CW",
    "SCAN:TDOMain  125 s",
    "SWEep:TIME 500 us",
    "FREQuency:CENTer 150 kHZ",
    "INPUT:COUPLING DC",
    "BANDWIDTH:RESOLUTION:AUTO OFF",
    "BANDWIDTH:RESOLUTION 9 KHZ",
    "DETector:RECeiver POSitive",
    "STATus:QUEStionable:ENABle 8",
    "STATus:Questionable:Power:ENABle 1285",
    "UNIT:POWer?",
    "TRACe:TRACe2",
    "DISPlay:WINDow1:TRACe2:MODE WRITE",
    "DETector2 QPEak",
    "INPut:ATTenuation  41",
    "INITiate2",
};

// Commands the click-mode set-up must send for four default channels. FEED:Data lists four
// frequencies; the single-channel case keeps only 150000.
const Lines kClickMode = {
    "SYSTEM:KLOCK ON",
    "MMEMory:LOAD:AUTO 1, 'FACTORY'",
    "*RST;*opc",
    "INST:SEL REC",
    "UNIT:POWER DBUV",
    "STATus:Questionable:Power:ENABle 1285",
    "TRAC:POIN LIM, 10000",
    ":DISPlay:window:TRACe1:mode WRIT",
    "DETector1:FUNCtion POS",
    ":DISPlay:window:TRACe2:mode WRIT",
    "DETector2:FUNCtion QPE",
    "INPut:LISN:TYPE OFF",
    "INPut:LISN:PHASe N",
    "INPut:LISN:FILTer:HPAS OFF",
    "INPUT:COUPLING DC",
    "SENS:Scan:RANG:count 1",
    "SENSe1:FREQuency:STARt 150 kHZ",
    "SENSe1:FREQuency:STOP  30 MHZ",
    "SCAN1:TIME 500 us",
    // Automatic attenuation: min(66, 56, 56, 60) - 20 is set and read back first.
    "SCAN1:INPut:ATTenuation 36 db",
    "SCAN1:INPut:ATTenuation?",
    "SCAN1:INPut:ATTenuation  36 db",
    "SCAN1:INP:GAIN:STAT OFF",
    "SCAN1:INP:TYPE INPUT1",
    "FORMat REAL,32",
    "DISP:TRAC:Y:BOTT -20",
    "SENS:FREQ:MODE  TVX",
    "TRACe:FEED:CONTrol TVX",
    "TRACe:FEED:Data 150000,500000,1400000,30000000",
    "INITiate:CONTinuous OFF",
    "INITiate2:CONTinuous ON",
    "INITiate2:IMMEDIATE",
};

// `lines` with the line `from` replaced by `to` (or removed when `to` is empty).
Lines Replace(Lines lines, const std::string& from, const std::vector<std::string>& to) {
    // Only the first matching line is replaced.
    const auto it = std::find(lines.begin(), lines.end(), from);
    // A missing line fails the test, but the list comes back unchanged so that the case still runs
    // and shows its full difference.
    EXPECT_NE(it, lines.end()) << from;
    if (it == lines.end()) return lines;
    // erase returns the position of the removed line, so the replacement goes in the same place;
    // an empty `to` leaves only the removal.
    const auto at = lines.erase(it);
    lines.insert(at, to.begin(), to.end());
    return lines;
}

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every report text is collected, so each test can require that none were raised.
        SetReportObserver([this](const ErrorReport& r) { reports.push_back(r.text.toStdString()); });
        ASSERT_TRUE(sim.Running());
        // The session is opened on the simulator's socket resource with a 10000 ms time-out; it is
        // closed before the resource manager in TearDown.
        state.Visa = CreateBuiltinVisaLibrary();
        ViSession rm = 0, vi = 0;
        ASSERT_EQ(state.Visa->viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(state.Visa->viOpen(rm, sim.SocketResource().toLatin1().constData(), 0, 0, &vi), VI_SUCCESS);
        state.Visa->viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000);
        state.VisaDefaultRM = rm;
        state.VisaSession = vi;
        state.ReceiverType = kReceiverVant;
        state.g_MeasSettings.SetReceiver(&attenuation);
    }
    void TearDown() override {
        state.Visa->viClose(state.VisaSession);
        state.Visa->viClose(state.VisaDefaultRM);
        SetReportObserver(nullptr);
    }
    // One channel or the four default ones, automatic attenuation, a run of 120 s.
    void Settings(int32_t channels) {
        cMeasSettings& s = state.g_MeasSettings;
        // MCM is set before SetToDefault, and the overrides come after it, so SetToDefault cannot
        // reset them.
        s.MCM = channels == 4;
        s.SetToDefault();
        // false selects automatic attenuation; 0 h 2 min gives the 120 s run.
        s.blnAttenuation = false;
        s.blnQ47Mandatory = false;
        s.Duration_h = 0;
        s.Duration_m = 2;
    }
    // The commands `setup` sent, as the simulator logged them; the waits it asked for.
    Lines Sent(const std::function<void()>& setup) {
        // Only lines logged after this point belong to the set-up.
        const size_t before = sim.Log().size();
        waits.clear();
        setup();
        // The answer to a query comes after everything sent before it was taken.
        VisaWrite(state, "*OPC?");
        QString reply = Blanks(10);
        VisaRead(state, reply, 10);
        Lines log = sim.Log();
        // When nothing new was logged, a one-line marker replaces the list so that the comparison
        // fails with a readable difference.
        if (log.size() <= before) return {"(the simulator logged nothing more)"};
        // Drops the *OPC? itself, so an empty result means the set-up sent nothing.
        log.pop_back();
        return Lines(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
    }
    void ScanMode() { SetupScanMode(state, state, state.g_MeasSettings, wait); }
    void ClickMode() { SetupClickMode(state, state, wait); }

    test::TempEnv env;
    test::SimProcess sim;
    cProgramState state;
    cReceiverAttenuation attenuation{state};
    std::vector<int32_t> waits;
    // Waits are recorded instead of slept, which lets the tests check the exact delay asked for.
    WaitMs wait = [this](int32_t ms) { waits.push_back(ms); };
    std::vector<std::string> reports;
};

TEST_F(SetupTest, ScanModeFollowsTheTable) {
    const struct {
        const char* name;
        std::function<void(cProgramState&)> change;
        Lines expected;
    } cases[] = {
        {"type 4, 120 s, 150 kHz, automatic attenuation from 66 dBuV", [](cProgramState&) {}, kScanMode},
        {"type 3, 300 s: the longest scan, repeated",
         [](cProgramState& s) {
             s.ReceiverType = kReceiverPirxOrDobna;
             s.g_MeasSettings.Duration_m = 5;
         },
         Replace(kScanMode, "SCAN:TDOMain  125 s", {"SCAN:TDOMain 60 s", "INITiate2:CONTinuous ON"})},
        {"type 4, 300 s", [](cProgramState& s) { s.g_MeasSettings.Duration_m = 5; },
         Replace(kScanMode, "SCAN:TDOMain  125 s", {"SCAN:TDOMain  305 s"})},
        {"type 1: compatible off, no input type", [](cProgramState& s) { s.ReceiverType = kReceiverKora; },
         Replace(Replace(kScanMode, "SYSTem:PRESet:COMPatible REC", {"SYSTem:PRESet:COMPatible OFF"}),
                 "INP:TYPE INPUT1", {})},
        {"149 kHz", [](cProgramState& s) { s.g_MeasSettings.GetChannelMeasSetting(1).SetFrequency_kHz(149); },
         Replace(Replace(kScanMode, "FREQuency:CENTer 150 kHZ", {"FREQuency:CENTer 149 kHZ"}),
                 "BANDWIDTH:RESOLUTION 9 KHZ", {"BANDWIDTH:RESOLUTION 200 HZ"})},
        {"30000 kHz",
         [](cProgramState& s) { s.g_MeasSettings.GetChannelMeasSetting(1).SetFrequency_kHz(30000); },
         Replace(kScanMode, "FREQuency:CENTer 150 kHZ", {"FREQuency:CENTer 30000 kHZ"})},
        {"30001 kHz",
         [](cProgramState& s) { s.g_MeasSettings.GetChannelMeasSetting(1).SetFrequency_kHz(30001); },
         Replace(Replace(kScanMode, "FREQuency:CENTer 150 kHZ", {"FREQuency:CENTer 30001 kHZ"}),
                 "BANDWIDTH:RESOLUTION 9 KHZ", {"BANDWIDTH:RESOLUTION 120 KHZ"})},
        {"manual attenuation, input 2, LISN Tessin L3 with filter",
         [](cProgramState& s) {
             s.g_MeasSettings.blnAttenuation = true;
             s.g_MeasSettings.SetAttenuation(10);
             s.g_MeasSettings.Input_ = 2;
             s.g_MeasSettings.m_eLisnType = 2;
             s.g_MeasSettings.m_eLisnPhase = 3;
             s.g_MeasSettings.m_blnLisnFilter = true;
         },
         Replace(
             Replace(Replace(Replace(Replace(kScanMode, "INPut:ATTenuation  41", {"INPut:ATTenuation 10"}),
                                     "INP:TYPE INPUT1", {"INP:TYPE INPUT2"}),
                             "INPut:LISN:TYPE OFF", {"INPut:LISN:TYPE Tessin"}),
                     "INPut:LISN:PHASe N", {"INPut:LISN:PHASe L3"}),
             "INPut:LISN:FILTer:HPAS OFF", {"INPut:LISN:FILTer:HPAS ON"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The receiver type is reset each time because some changes switch it.
        state.ReceiverType = kReceiverVant;
        Settings(1);
        c.change(state);
        // Both are set beforehand to show that the scan set-up clears them.
        state.ElapsedSeconds = 77;
        state.OverloadFlag = true;
        EXPECT_EQ(Sent([&] { ScanMode(); }), c.expected);
        // The scan set-up asks for exactly one 500 ms wait.
        EXPECT_EQ(waits, std::vector<int32_t>{500});
        EXPECT_EQ(state.ElapsedSeconds, 0);
        EXPECT_FALSE(state.OverloadFlag);
        // The simulator must also find its state ready to measure after the set-up.
        EXPECT_EQ(sim.Problems(), Lines{}) << "the simulator measures after it";
    }
    EXPECT_EQ(reports, std::vector<std::string>{});
}

TEST_F(SetupTest, ClickModeFollowsTheTable) {
    const struct {
        const char* name;
        std::function<void(cProgramState&)> change;
        Lines expected;
    } cases[] = {
        {"four default channels, automatic attenuation", [](cProgramState&) {}, kClickMode},
        {"Q47 mandatory", [](cProgramState& s) { s.g_MeasSettings.blnQ47Mandatory = true; },
         Replace(kClickMode, "SENS:FREQ:MODE  TVX", {})},
        {"a forced single channel",
         [](cProgramState& s) {
             // Channels are removed after SetToDefault has run, so the set-up sees a single
             // channel that the defaults would not give.
             while (s.g_MeasSettings.ChannelCount() > 1)
                 s.g_MeasSettings.ChannelSettings.pop_back();
         },
         // One limit of 66 dBuV: 46 dB.
         Replace(
             Replace(Replace(kClickMode, "SCAN1:INPut:ATTenuation 36 db", {"SCAN1:INPut:ATTenuation 46 db"}),
                     "SCAN1:INPut:ATTenuation  36 db", {"SCAN1:INPut:ATTenuation  46 db"}),
             "TRACe:FEED:Data 150000,500000,1400000,30000000", {"TRACe:FEED:Data 150000"})},
        {"manual attenuation: no exchange",
         [](cProgramState& s) {
             s.g_MeasSettings.blnAttenuation = true;
             s.g_MeasSettings.SetAttenuation(20);
         },
         Replace(Replace(Replace(kClickMode, "SCAN1:INPut:ATTenuation 36 db", {}), "SCAN1:INPut:ATTenuation?",
                         {}),
                 "SCAN1:INPut:ATTenuation  36 db", {"SCAN1:INPut:ATTenuation  20 db"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(4);
        c.change(state);
        state.OverloadFlag = true;
        EXPECT_EQ(Sent([&] { ClickMode(); }), c.expected);
        // The click-mode set-up asks for exactly one 1000 ms wait.
        EXPECT_EQ(waits, std::vector<int32_t>{1000});
        EXPECT_FALSE(state.OverloadFlag);
        EXPECT_EQ(sim.Problems(), Lines{}) << "the simulator measures after it";
    }
    EXPECT_EQ(reports, std::vector<std::string>{});
}

TEST_F(SetupTest, AttenuationComesBackFromTheReceiver) {
    Settings(4);
    // The receiver takes whole decibels; the settings round what it reports.
    EXPECT_EQ(SetReceiverAttenuation(state, QStringLiteral("36.4")), 36);
    // A lower limit on channel 2 lowers the minimum: 46.6 - 20 = 26.6.
    state.g_MeasSettings.GetChannelMeasSetting(2).Limit_dBuV = 46.6;
    EXPECT_EQ(state.g_MeasSettings.Attenuation(), 27) << "46.6 - 20 = 26.6, taken as 27";
    // The last command logged is the read-back query.
    EXPECT_EQ(sim.WaitForLog(sim.Log().size()).back(), "SCAN1:INPut:ATTenuation?");
}

TEST_F(SetupTest, WithoutASupportedReceiverNothingIsSent) {
    Settings(4);
    state.ReceiverType = kReceiverNone;
    // All four calls run inside one Sent. After *OPC? is dropped an empty list remains, which
    // proves that none of them sent anything and that SetReceiverAttenuation returned 0.
    const Lines sent = Sent([&] {
        ScanMode();
        ClickMode();
        SendLisnSettings(state, state.g_MeasSettings);
        EXPECT_EQ(SetReceiverAttenuation(state, QStringLiteral("20")), 0);
    });
    EXPECT_EQ(sent, Lines{});
}

TEST_F(SetupTest, LisnCodeOutsideItsTableIsNotSent) {
    Settings(1);
    // Type 5 is outside the table: its line is skipped and reported, but the phase and filter
    // lines still go out.
    state.g_MeasSettings.m_eLisnType = 5;
    state.g_MeasSettings.m_eLisnPhase = 1;
    EXPECT_EQ(Sent([&] { SendLisnSettings(state, state.g_MeasSettings); }),
              (Lines{"INPut:LISN:PHASe L1", "INPut:LISN:FILTer:HPAS OFF"}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("LISN type"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
