// The settings pages of the main window, driven like a user does.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "SimProcess.h"
#include "WindowFixture.h"
#include "run/ui/ResultStrip.h"
#include "settings/ui/LimitTableDialog.h"
#include "shell/ReceiverHooks.h"
#include "shell/Startup.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {
enum { kClickRate = 0, kMeas = 1, kChannel = 2, kLisn = 3 };
}

// Leaving a page with a duration above the maximum brings up an error and keeps the meas page. The
// typed fields stay as they are, and the global settings are untouched until the duration is
// valid.
TEST_F(WindowTest, LeavingAPageWithAWrongDurationKeepsThePageAndItsEntries) {
    Open();
    ClickTab(kMeas);
    ASSERT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), kMeas);
    // The three fields give 4:00:01, one second over the maximum of 4:00:00 that the message
    // names.
    Type(Control<QLineEdit>("txtHours"), "4", false);
    Type(Control<QLineEdit>("txtMinutes"), "00", false);
    Type(Control<QLineEdit>("txtSeconds"), "01", false);
    const int before = state.g_MeasSettings.GetMeasDuration_s();
    ClickTab(kClickRate);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Invalid entry for meas duration!\r\nMaximum meas duration: 4:00:00");
    EXPECT_EQ(messages.shown[0].title, "Error in time declaration");
    EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), kMeas);
    EXPECT_EQ(Control<QLineEdit>("txtSeconds")->text(), "01") << "the entries stay as typed";
    // The working copy still holds 14400 s (4 h x 3600 s), not the 14401 s that was typed.
    EXPECT_EQ(window->m_TmpMeasSettings.GetMeasDuration_s(), 14400);
    EXPECT_EQ(state.g_MeasSettings.GetMeasDuration_s(), before) << "a refused page is not copied";

    // With 00 seconds the entry is 4:00:00 = 14400 s. That is exactly the maximum, so the tab
    // change goes through, the global settings take 14400, and the hours show up in txtHours2 as
    // well.
    Type(Control<QLineEdit>("txtSeconds"), "00", false);
    ClickTab(kClickRate);
    EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), kClickRate);
    EXPECT_EQ(state.g_MeasSettings.GetMeasDuration_s(), 14400);
    EXPECT_EQ(Control<QLineEdit>("txtHours2")->text(), "4");
}

// A click count outside 1..1000 brings up one message, puts the field back to 40 and keeps the
// focus there. The upper bound 1000 itself is accepted.
TEST_F(WindowTest, AWrongClickCountIsResetAndKeepsTheFocus) {
    Open();
    ClickTab(kMeas);
    // The click count field is enabled only with this option chosen, so the ASSERT on the next
    // line guards the rest.
    Click(Control<QRadioButton>("optDuration_1"));
    ASSERT_TRUE(Control<QLineEdit>("txtNumberOfClicks")->isEnabled());
    Type(Control<QLineEdit>("txtNumberOfClicks"), "1001");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Invalid value for clicks!\r\nValid values: 1 - 1000");
    EXPECT_EQ(Control<QLineEdit>("txtNumberOfClicks")->text(), "40");
    EXPECT_TRUE(Control<QLineEdit>("txtNumberOfClicks")->hasFocus());

    // 1000 adds no message (the count stays 1), goes into the working copy and appears in the help
    // text.
    Type(Control<QLineEdit>("txtNumberOfClicks"), "1000");
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(window->m_TmpMeasSettings.TestDurationNoClicks, 1000);
    EXPECT_EQ(Control<QLabel>("lblHelpMS")->text(),
              "Measurement stops after detecting 1000 clicks at 150kHz AND 500kHz.");
}

// Channel fields are checked both when the field is left and before another channel tab is taken.
TEST_F(WindowTest, ChannelEntriesAreCheckedOnLeavingAndBeforeAnotherChannel) {
    Open();
    ClickTab(kChannel);
    // 200.5 is above the limit range 0..200, so the field goes back to 66 and keeps the focus.
    Type(Control<QLineEdit>("txtL"), "200.5");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Invalid value for limit!\r\nValid values: 0 - 200");
    EXPECT_EQ(Control<QLineEdit>("txtL")->text(), "66");
    EXPECT_TRUE(Control<QLineEdit>("txtL")->hasFocus());

    Type(Control<QLineEdit>("txtChannelCorrection"), "-1", false);
    QTabBar* channels = Control<QTabBar>("tabChannels");
    QTest::mouseClick(channels, Qt::LeftButton, {}, channels->tabRect(2).center());
    EXPECT_EQ(messages.shown.back().text, "Invalid value for Channel Correction!\r\nValid values: 0 - 100");
    EXPECT_EQ(channels->currentIndex(), 0) << "the channel change is refused";
    EXPECT_EQ(Control<QLineEdit>("txtChannelCorrection")->text(), "0");

    // -100 is accepted as a margin. The tab change then succeeds and channel 1, the one that was
    // left, keeps -100 in the global settings. The fields now show the chosen channel's values,
    // with the margin formatted with two decimals.
    Type(Control<QLineEdit>("txtLimitMarginPK"), "-100");
    QTest::mouseClick(channels, Qt::LeftButton, {}, channels->tabRect(2).center());
    EXPECT_EQ(channels->currentIndex(), 2);
    EXPECT_EQ(Control<QLineEdit>("txtFrequency")->text(), "1400");
    EXPECT_EQ(state.g_MeasSettings.GetChannelMeasSetting(1).dblPkMargin, -100);
    EXPECT_EQ(Control<QLineEdit>("txtLimitMarginPK")->text(), "0.00");
}

// Letters are no frequency or correction of 0, and values outside the range
// are no entries either: refused when the field is left and again when its
// page is left, with the entry kept as typed; the settings keep what they
// held.
TEST_F(WindowTest, FrequencyAndCorrectionAreCheckedWhereTheyAreTyped) {
    // Open(false) gives the setup whose frequency field is editable. Under Open(true) it is
    // read-only, as FourChannelsNeverShowMaxClicksAboveLq shows.
    Open(false);
    const QString frequency = "Invalid value for frequency!\r\nValid values: 9 - 3000000 (whole kHz)";
    const QString correction = "Invalid value for Correction!\r\nValid values: -50 - +50";
    // Each case names the page, the field, the text typed into it and the message expected for it.
    const struct {
        int page;
        QLineEdit* field;
        const char* typed;
        QString message;
    } cases[] = {
        {kChannel, Control<QLineEdit>("txtFrequency"), "abc", frequency},
        {kChannel, Control<QLineEdit>("txtFrequency"), "0", frequency},
        {kMeas, Control<QLineEdit>("txtCorrection"), "500", correction},
        {kMeas, Control<QLineEdit>("txtCorrection"), "abc", correction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ClickTab(c.page);
        // Cleared per case, so the size check below counts only this case's message.
        messages.shown.clear();
        Type(c.field, c.typed);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(messages.shown[0].title, "Error");
        EXPECT_TRUE(c.field->hasFocus());
        EXPECT_EQ(c.field->text(), c.typed) << "the entry stays as typed";

        // Trying to reach the LISN page repeats the check. The same message comes again and the
        // page stays.
        ClickTab(kLisn);
        EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), c.page) << "the page is not left";
        EXPECT_EQ(messages.shown.back().text, c.message);
        // Both the global settings and the working copy keep their values, 150 kHz and correction
        // 0.
        EXPECT_EQ(state.g_MeasSettings.GetChannelMeasSetting(1).Frequency_kHz(), 150);
        EXPECT_EQ(state.g_MeasSettings.Correction, 0);
        EXPECT_EQ(window->m_TmpMeasSettings.GetChannelMeasSetting(1).Frequency_kHz(), 150);
        EXPECT_EQ(window->m_TmpMeasSettings.Correction, 0);
        // Back to a valid entry for the next case.
        Type(c.field, c.page == kChannel ? "150" : "0");
        // The valid entry must let the page be left. Otherwise the next case would start from the
        // wrong page, so an ASSERT stops the loop here.
        ClickTab(kLisn);
        ASSERT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), kLisn);
    }
}

TEST_F(WindowTest, PredefinedLimitFromTheChannelPage) {
    Open(false);
    ClickTab(kChannel);
    WhenModal([](QWidget* w) {
        auto* dialog = dynamic_cast<ui::LimitTableDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(Find<QRadioButton>(*dialog, "optLimitType_0")->isChecked());
        EXPECT_FALSE(Find<QComboBox>(*dialog, "cboLimitTabFreq")->isEnabled());
        Click(Find<QRadioButton>(*dialog, "optLimitType_4"));
        EXPECT_EQ(Find<QLabel>(*dialog, "LimitTabLFLimitLabel")->text(), QString::fromUtf8("76 dB\u00B5V"));
        QTest::mouseClick(Find<QPushButton>(*dialog, "LimitTabOKBtn"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>("btnInputsWindowLimit"), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>("txtL")->text(), "76");
    EXPECT_EQ(window->m_TmpMeasSettings.GetChannelMeasSetting(1).Limit_dBuV, 76);
}

TEST_F(WindowTest, MaxClicksAboveLqOnlyAbove500kHzInOneChannelModeWithEd6) {
    Store("MeasSettings", "FD_Type", "0");  // Ed. 6: interpretation 2
    Open(false);
    ClickTab(kChannel);
    EXPECT_FALSE(Control<QLineEdit>("txtFrequency")->isReadOnly());
    // 600 kHz is above 500 kHz, so the interpretation field appears and the strip label changes.
    // The frequency reaches the global settings at once, without leaving the field.
    Type(Control<QLineEdit>("txtFrequency"), "600", false);
    EXPECT_TRUE(Control<QLineEdit>("txtInterpretation2")->isVisible());
    EXPECT_EQ(Find<QLabel>(window->Strip(), "lblClicksGreateLqPC2")->text(), "Max. number of Clicks > Lq");
    EXPECT_EQ(state.g_MeasSettings.GetChannelMeasSetting(1).Frequency_kHz(), 600) << "taken over at once";
    EXPECT_EQ(Find<QLabel>(window->Strip(), "lblFreqColor2_1")->text(), "600 kHz");
    Type(Control<QLineEdit>("txtInterpretation2"), "3");
    // Leaving the page copies interpretation 3 into the global settings. Coming back shows it
    // again.
    ClickTab(kMeas);
    EXPECT_EQ(state.g_MeasSettings.m_lngInterpretation2, 3);
    ClickTab(kChannel);
    EXPECT_EQ(Control<QLineEdit>("txtInterpretation2")->text(), "3");
    // 500 kHz is not above 500 kHz, so the field hides and the label returns to the percentage
    // form.
    Type(Control<QLineEdit>("txtFrequency"), "500", false);
    EXPECT_FALSE(Control<QLineEdit>("txtInterpretation2")->isVisible());
    EXPECT_EQ(Find<QLabel>(window->Strip(), "lblClicksGreateLqPC2")->text(), "Clicks > Lq [%]");
}

// With four channels the frequency field is read-only. Even the fourth channel, at 30000 kHz,
// shows no interpretation field, and the strip label stays empty.
TEST_F(WindowTest, FourChannelsNeverShowMaxClicksAboveLq) {
    Store("MeasSettings", "FD_Type", "0");
    Open(true);
    ClickTab(kChannel);
    EXPECT_TRUE(Control<QLineEdit>("txtFrequency")->isReadOnly());
    QTest::mouseClick(Control<QTabBar>("tabChannels"), Qt::LeftButton, {},
                      Control<QTabBar>("tabChannels")->tabRect(3).center());
    EXPECT_EQ(Control<QLineEdit>("txtFrequency")->text(), "30000");
    EXPECT_FALSE(Control<QLineEdit>("txtInterpretation2")->isVisible());
    EXPECT_EQ(Find<QLabel>(window->Strip(), "lblClicksGreateLqPC2")->text(), "");
}

// Stored click-rate settings appear on the page after opening and are written back unchanged when
// the window closes.
TEST_F(WindowTest, StoredClickRateSettingsSurviveARestart) {
    Store("MeasSettings", "N", "1");
    Store("MeasSettings", "dblUserDefinedClickRate", "12.3");
    Store("MeasSettings", "lngSwitchingOperations", "7");
    Store("MeasSettings", "FactorF", "0.66");
    Open();
    EXPECT_TRUE(Control<QRadioButton>("optN_1")->isChecked());
    EXPECT_EQ(Control<QLineEdit>("txtClickRate")->text(), "12.30");
    EXPECT_TRUE(Control<QLineEdit>("txtClickRate")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("txtSwitchingOperations")->isEnabled());
    EXPECT_EQ(Control<QComboBox>("Fac_Box")->currentText(), "0.66");
    // Visiting the page and leaving it keeps them too.
    ClickTab(kMeas);
    ClickTab(kClickRate);
    // Closing ends the program exactly once, which is counted in ended.
    window->close();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Stored("MeasSettings", "N"), "1");
    EXPECT_EQ(Stored("MeasSettings", "dblUserDefinedClickRate"), "12.3");
    EXPECT_EQ(Stored("MeasSettings", "lngSwitchingOperations"), "7");
    EXPECT_EQ(Stored("MeasSettings", "FactorF"), "0.66");
}

// The global duration is set to 0 h 2 min before N is chosen from switching operations. With 12
// operations and factor 0.5, the page shows a click rate of 3.00.
TEST_F(WindowTest, ChoosingHowNIsDetermined) {
    Open();
    state.g_MeasSettings.Duration_h = 0;
    state.g_MeasSettings.Duration_m = 2;
    Click(Control<QRadioButton>("optN_2"));
    EXPECT_TRUE(Control<QLineEdit>("txtSwitchingOperations")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>("txtClickRate")->isEnabled());
    EXPECT_EQ(Control<QRadioButton>("optDuration_1")->text(), "Switching Cycles");
    Type(Control<QLineEdit>("txtSwitchingOperations"), "12");
    Control<QComboBox>("Fac_Box")->setFocus();
    QTest::keyClick(Control<QComboBox>("Fac_Box"), Qt::Key_Up);  // "1" -> "0.66"
    QTest::keyClick(Control<QComboBox>("Fac_Box"), Qt::Key_Up);  // -> "0.5"
    EXPECT_EQ(Control<QComboBox>("Fac_Box")->currentText(), "0.5");
    EXPECT_EQ(Control<QLineEdit>("txtClickRate")->text(), "3.00");
    Click(Control<QRadioButton>("optN_1"));
    EXPECT_EQ(Control<QLineEdit>("txtClickRate")->text(), "5");
    EXPECT_EQ(Control<QRadioButton>("optDuration_1")->text(), "Clicks");
    EXPECT_EQ(window->m_TmpMeasSettings.N_Type, 1);
    EXPECT_EQ(window->m_TmpMeasSettings.dblUserDefinedClickRate(), 5);
    EXPECT_EQ(window->m_TmpMeasSettings.lngSwitchingOperations, 12);
}

TEST_F(WindowTest, AttenuationBoxWithAndWithoutAReceiver) {
    // -1 stored for blnAttenuation leaves the attenuation field enabled, as the ASSERT below
    // requires.
    Store("MeasSettings", "blnAttenuation", "-1");
    Open();
    ClickTab(kMeas);
    ASSERT_TRUE(Control<QLineEdit>("txtAtt")->isEnabled());
    // Without a receiver session the value is kept as typed and nothing is sent.
    Type(Control<QLineEdit>("txtAtt"), "16");
    EXPECT_EQ(Control<QLineEdit>("txtAtt")->text(), "16") << "no receiver: taken as typed";
    EXPECT_TRUE(receiver.attenuation.empty());

    // With a session the receiver answers 20 to a request for 16. The field shows 20 in red and
    // keeps the focus until it is clicked.
    receiver.session = true;
    receiver.reply = 20;
    Type(Control<QLineEdit>("txtAtt"), "16");
    EXPECT_EQ(Control<QLineEdit>("txtAtt")->text(), "20");
    EXPECT_EQ(Control<QLineEdit>("txtAtt")->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(Control<QLineEdit>("txtAtt")->hasFocus());
    QTest::mouseClick(Control<QLineEdit>("txtAtt"), Qt::LeftButton);
    EXPECT_NE(Control<QLineEdit>("txtAtt")->palette().color(QPalette::Text), QColor(Qt::red));

    // Clearing the box takes the page into the working copy at once.
    Click(Control<QCheckBox>("chkAtt"));
    EXPECT_FALSE(Control<QLineEdit>("txtAtt")->isEnabled());
    EXPECT_FALSE(window->m_TmpMeasSettings.blnAttenuation);
}

TEST_F(WindowTest, LisnChoiceGoesToTheReceiverAtOnce) {
    SimProcess sim({"--idn", "Norvik,VANT-7,100001,1.50 SP2"});
    ASSERT_TRUE(sim.Running());
    ProgramReceiver rx(state);
    // Connects to the simulator, which must give a session other than 0 before the window is
    // loaded with the receiver.
    StartConnection(state, env.Store(), messages, sim.SocketResource(), &rx);
    ASSERT_NE(state.VisaSession, 0u);
    OpenLoaded(&rx);
    ClickTab(kLisn);
    // The log length is taken first, so that only the commands from the clicks below are counted.
    const size_t before = sim.WaitForLog(1).size();
    Click(Control<QRadioButton>("optLisnType_2"));  // Tessin
    Click(Control<QRadioButton>("optPhase_2"));     // L2
    Click(Control<QRadioButton>("optLisnType_1"));  // Pelor: L2 not offered
    EXPECT_TRUE(Control<QRadioButton>("optPhase_0")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>("optPhase_2")->isEnabled());
    EXPECT_TRUE(Control<QGroupBox>("fraFilter")->isEnabled());
    // The test waits for at least nine further commands from the three clicks. The last three must
    // follow the Pelor choice: phase back to N and high-pass off.
    const auto log = sim.WaitForLog(before + 9);
    ASSERT_GE(log.size(), before + 9);
    const std::vector<std::string> last(log.end() - 3, log.end());
    EXPECT_EQ(last, (std::vector<std::string>{"INPut:LISN:TYPE Pelor", "INPut:LISN:PHASe N",
                                              "INPut:LISN:FILTer:HPAS OFF"}));
    EXPECT_EQ(window->m_TmpMeasSettings.m_eLisnType, 0) << "the working copy follows when the page is left";
    ClickTab(kMeas);
    EXPECT_EQ(state.g_MeasSettings.m_eLisnType, 1);
    EXPECT_EQ(state.g_MeasSettings.m_eLisnPhase, 0);
    ClickTab(kLisn);
    // Type 0 disables the phase group.
    Click(Control<QRadioButton>("optLisnType_0"));
    EXPECT_FALSE(Control<QGroupBox>("fraPhase")->isEnabled());
    window->EndProgram();
}
