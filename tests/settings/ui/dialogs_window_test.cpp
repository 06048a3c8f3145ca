// The general settings dialog and the limit table.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "WindowFixture.h"
#include "settings/ui/GeneralSettingsDialog.h"
#include "settings/ui/LimitTableDialog.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Builds the general settings dialog over the global settings and the window's working copy, the
// test store and the scripted messages. Its reset and channel-refresh callbacks go to the main
// window, so the tests can see the effects there.
class GeneralSettingsTest : public WindowTest {
protected:
    // The dialog as the main window opens it.
    std::unique_ptr<ui::GeneralSettingsDialog> Dialog() {
        // The first callback resets the window's settings, and the second refreshes the channel
        // tabs and panels after OK.
        auto d = std::make_unique<ui::GeneralSettingsDialog>(
            state.g_MeasSettings, window->m_TmpMeasSettings, env.Store(), messages,
            [this] { window->ResetSettings(); }, [this] { window->PublicUpdateTabChannels(); }, window.get());
        // Shown so that visibility and enabled states read as they do on screen; dropping the
        // returned pointer closes the dialog.
        d->show();
        return d;
    }
};

}  // namespace

// With four-channel hardware, choosing one channel warns once and stores Force_FFS at once. The
// working copy and the tab bar keep four channels until the next start. A second dialog then opens
// on the stored choice, and confirming it warns no more.
TEST_F(GeneralSettingsTest, FourToOneChannelWarnsOnceAndTakesEffectAtTheNextStart) {
    Open(true);
    auto d = Dialog();
    EXPECT_TRUE(Find<QRadioButton>(*d, "optChannel_0")->isChecked());
    EXPECT_TRUE(Find<QGroupBox>(*d, "fraChannels")->isEnabled());
    Click(Find<QRadioButton>(*d, "optChannel_1"));
    // OK closes the dialog.
    QTest::mouseClick(Find<QPushButton>(*d, "cmdOk"), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Please restart Norvik Tarvex to make your changes take effect");
    EXPECT_EQ(messages.shown[0].title, "Warning");
    EXPECT_EQ(Stored("MeasSettings", "Force_FFS"), "1");
    EXPECT_TRUE(state.g_MeasSettings.m_ForceFFS);
    // Still four channels: the stored choice is not applied to the running window.
    EXPECT_EQ(window->m_TmpMeasSettings.ChannelCount(), 4);
    EXPECT_EQ(Control<QTabBar>("tabChannels")->count(), 4);

    auto again = Dialog();
    EXPECT_TRUE(Find<QRadioButton>(*again, "optChannel_1")->isChecked());
    QTest::mouseClick(Find<QPushButton>(*again, "cmdOk"), Qt::LeftButton);
    EXPECT_EQ(messages.shown.size(), 1u) << "confirming the same choice warns no more";
}

// Without four channels, the four-channel option is disabled and one channel is already checked.
// OK then warns nothing and never writes Force_FFS.
TEST_F(GeneralSettingsTest, WithoutFourChannelsTheChoiceIsFixed) {
    Open(false);
    auto d = Dialog();
    EXPECT_FALSE(Find<QRadioButton>(*d, "optChannel_0")->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(*d, "optChannel_1")->isChecked());
    QTest::mouseClick(Find<QPushButton>(*d, "cmdOk"), Qt::LeftButton);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Stored("MeasSettings", "Force_FFS"), "<missing>");
}

// The duration type is stored before Open so the window reads it. OK with the unchanged edition
// keeps the ending by clicks but still writes FD_Type 2 and Interpretation 1. Choosing edition 0
// and repetitive igniters clears and disables live analysis and disables edition 2. OK then writes
// all five values and applies them to both copies.
TEST_F(GeneralSettingsTest, EditionChangeEndsByTimeAndWritesItsValues) {
    Store("MeasSettings", "TestDurationType", "0");
    Open(true);
    ASSERT_FALSE(window->m_TmpMeasSettings.TestDurationType);
    auto same = Dialog();
    QTest::mouseClick(Find<QPushButton>(*same, "cmdOk"), Qt::LeftButton);
    EXPECT_EQ(Stored("MeasSettings", "TestDurationType"), "0") << "the same edition again changes nothing";
    EXPECT_EQ(Stored("MeasSettings", "FD_Type"), "2");
    EXPECT_EQ(Stored("MeasSettings", "Interpretation"), "1");

    auto d = Dialog();
    Click(Find<QRadioButton>(*d, "optFD_0"));
    EXPECT_TRUE(Find<QLabel>(*d, "lblHelp")->text().startsWith("The determined click rate at 500 kHz"));
    Click(Find<QCheckBox>(*d, "chkRepetitiveIgniters"));
    EXPECT_FALSE(Find<QCheckBox>(*d, "chkLiveAnalysis")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(*d, "chkLiveAnalysis")->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>(*d, "optFD_2")->isEnabled());
    QTest::mouseClick(Find<QPushButton>(*d, "cmdOk"), Qt::LeftButton);
    EXPECT_EQ(Stored("MeasSettings", "TestDurationType"), "1");
    EXPECT_EQ(Stored("MeasSettings", "FD_Type"), "0");
    EXPECT_EQ(Stored("MeasSettings", "Interpretation"), "2");
    EXPECT_EQ(Stored("MeasSettings", "No_Live_Analysis"), "1");
    EXPECT_EQ(Stored("MeasSettings", "RepetitiveIgniters"), "1");
    // Both the global settings and the window's working copy must carry the new values.
    for (const cMeasSettings* s : {&state.g_MeasSettings, &window->m_TmpMeasSettings}) {
        EXPECT_TRUE(s->TestDurationType);
        EXPECT_EQ(s->m_FDType, 0);
        EXPECT_EQ(s->m_Interpretation, 2);
        EXPECT_TRUE(s->m_NoLiveAnalysis);
        EXPECT_TRUE(s->m_blnRepetitiveIgniters);
    }
    EXPECT_TRUE(Control<QRadioButton>("optDuration_0")->isChecked()) << "the panels are refreshed";
}

// The law flag is stored and set globally, but only the working copy moves channel 2 from 500 to
// 550 kHz.
TEST_F(GeneralSettingsTest, DenanLawChangesTheWorkingCopyOnly) {
    Open(true);
    auto d = Dialog();
    Click(Find<QCheckBox>(*d, "chkDenanLaw"));
    QTest::mouseClick(Find<QPushButton>(*d, "cmdOk"), Qt::LeftButton);
    EXPECT_EQ(Stored("MeasSettings", "DenanLaw"), "1");
    EXPECT_EQ(window->m_TmpMeasSettings.GetChannelMeasSetting(2).Frequency_kHz(), 550);
    EXPECT_EQ(state.g_MeasSettings.GetChannelMeasSetting(2).Frequency_kHz(), 500);
    EXPECT_TRUE(state.g_MeasSettings.m_blnDenanLaw);
}

// Minutes 5 makes the edited duration differ from the default 7200. Cancel closes and keeps
// FD_Type 2 without writing. Reset keeps the dialog open, shows the default edition again, and
// sets both copies and the hours field back to 2:00:00, still without writing to the store.
TEST_F(GeneralSettingsTest, CancelAndResetWriteNothing) {
    Open(true);
    state.g_MeasSettings.Duration_m = 5;
    window->m_TmpMeasSettings.Duration_m = 5;
    auto d = Dialog();
    Click(Find<QRadioButton>(*d, "optFD_1"));
    QTest::mouseClick(Find<QPushButton>(*d, "cmdCancel"), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(state.g_MeasSettings.m_FDType, 2);
    EXPECT_EQ(Stored("MeasSettings", "FD_Type"), "<missing>");

    auto r = Dialog();
    Click(Find<QRadioButton>(*r, "optFD_1"));
    QTest::mouseClick(Find<QPushButton>(*r, "cmdResetSettings"), Qt::LeftButton);
    EXPECT_TRUE(r->isVisible());
    EXPECT_TRUE(Find<QRadioButton>(*r, "optFD_2")->isChecked()) << "the dialog shows the defaults again";
    EXPECT_EQ(state.g_MeasSettings.GetMeasDuration_s(), 7200);
    EXPECT_EQ(window->m_TmpMeasSettings.GetMeasDuration_s(), 7200);
    EXPECT_EQ(Control<QLineEdit>("txtHours")->text(), "2");
    EXPECT_EQ(Stored("MeasSettings", "Duration_h"), "<missing>");
    EXPECT_EQ(Stored("MeasSettings", "FD_Type"), "<missing>");
}

// "Reset Settings" as the main window offers it: asked first, "No" keeps
// every setting.
TEST_F(GeneralSettingsTest, ResetSettingsAsksBeforeItResets) {
    // Opened through the menu, Reset asks first. The scripted answers are No then Yes, so the
    // first click keeps the edited duration and the second gives 7200.
    Open(true);
    state.g_MeasSettings.Duration_m = 5;
    window->m_TmpMeasSettings.Duration_m = 5;
    const int32_t edited = window->m_TmpMeasSettings.GetMeasDuration_s();
    ASSERT_NE(edited, 7200);
    messages.answers = {kResultNo, kResultYes};
    std::vector<int32_t> durations;
    // The menu opens the dialog modally, so the clicks are scripted ahead of trigger and run once
    // the dialog is up.
    WhenModal([&](QWidget* w) {
        auto* d = dynamic_cast<ui::GeneralSettingsDialog*>(w);
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(Find<QPushButton>(*d, "cmdResetSettings"), Qt::LeftButton);
            durations.push_back(window->m_TmpMeasSettings.GetMeasDuration_s());
        }
        // Closing the dialog lets the menu action return.
        d->reject();
    });
    Control<QAction>("mnu_settings")->trigger();
    EXPECT_EQ(durations, (std::vector<int32_t>{edited, 7200}));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text,
              "All settings will be set back to their defaults.\r\nReset the settings?");
    EXPECT_EQ(messages.shown[0].style, kMsgYesNo | kMsgQuestion);
    EXPECT_EQ(messages.shown[0].title, "Reset Settings");
    EXPECT_EQ(Control<QLineEdit>("txtHours")->text(), "2");
    EXPECT_EQ(Control<QLineEdit>("txtMinutes")->text(), "00");
}

// In four-channel mode the dialog starts on limit type 0 with type 5 disabled, and switching types
// updates the labels. Cancel leaves every limit at 66 and 56. OK with type 3 writes a limit into
// each of the four channels.
TEST(LimitTableDialog, CancelNeverChangesALimitAndOkWritesAllFour) {
    cMeasSettings s;
    s.MCM = true;
    s.SetToDefault();
    {
        ui::LimitTableDialog d(s);
        d.Prepare();
        d.show();
        EXPECT_TRUE(Find<QGroupBox>(d, "fraFourChannels")->isVisible());
        EXPECT_FALSE(Find<QGroupBox>(d, "fraOneChannel")->isVisible());
        EXPECT_TRUE(Find<QRadioButton>(d, "optLimitType_0")->isChecked());
        EXPECT_FALSE(Find<QRadioButton>(d, "optLimitType_5")->isEnabled());
        EXPECT_EQ(Find<QLabel>(d, "lblLimit_1")->text(), "56 dBuV");
        Click(Find<QRadioButton>(d, "optLimitType_4"));
        EXPECT_EQ(Find<QLabel>(d, "lblLimit_1")->text(), "69 dBuV");
        QTest::mouseClick(Find<QPushButton>(d, "LimitTabCancelBtn"), Qt::LeftButton);
        // Finish runs after the button, and after Cancel it leaves the limits as they were.
        d.Finish();
        EXPECT_TRUE(d.blnCancel);
    }
    EXPECT_EQ(s.GetChannelMeasSetting(1).Limit_dBuV, 66);
    EXPECT_EQ(s.GetChannelMeasSetting(2).Limit_dBuV, 56);

    ui::LimitTableDialog d(s);
    d.Prepare();
    d.show();
    Click(Find<QRadioButton>(d, "optLimitType_3"));
    QTest::mouseClick(Find<QPushButton>(d, "LimitTabOKBtn"), Qt::LeftButton);
    d.Finish();
    // Expected limits for channels 1 to 4, in order.
    const double expected[] = {70, 63, 63, 68};
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(s.GetChannelMeasSetting(n).Limit_dBuV, expected[n - 1]);
}

// At 200 kHz the one-channel frame shows type 5 checked and an enabled frequency list, with 66
// dBµV. Type 2 with the list moved down one step shows 59, and OK stores 59 as the channel's
// limit.
TEST(LimitTableDialog, OneChannelAtAnUnlistedFrequency) {
    cMeasSettings s;
    s.MCM = false;
    s.SetToDefault();
    s.GetChannelMeasSetting(1).SetFrequency_kHz(200);
    ui::LimitTableDialog d(s);
    d.Prepare();
    d.show();
    EXPECT_TRUE(Find<QGroupBox>(d, "fraOneChannel")->isVisible());
    EXPECT_TRUE(Find<QComboBox>(d, "cboLimitTabFreq")->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(d, "optLimitType_5")->isChecked());
    EXPECT_EQ(Find<QLabel>(d, "LimitTabLFLimitLabel")->text(), QString::fromUtf8("66 dB\u00B5V"));
    Click(Find<QRadioButton>(d, "optLimitType_2"));
    // The focus is needed so the Down key reaches the list.
    Find<QComboBox>(d, "cboLimitTabFreq")->setFocus();
    QTest::keyClick(Find<QComboBox>(d, "cboLimitTabFreq"), Qt::Key_Down);  // 0.5 MHz
    EXPECT_EQ(Find<QLabel>(d, "LimitTabLFLimitLabel")->text(), QString::fromUtf8("59 dB\u00B5V"));
    QTest::mouseClick(Find<QPushButton>(d, "LimitTabOKBtn"), Qt::LeftButton);
    d.Finish();
    EXPECT_EQ(s.GetChannelMeasSetting(1).Limit_dBuV, 59);
}
