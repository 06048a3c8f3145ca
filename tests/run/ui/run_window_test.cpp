// The main window measuring: the run buttons and timer against tarvex-sim,
// the start refusals with a measurement held, a run to its end, Stop and
// Continue, the performance warning, the result grids and frmUseManual.
// The run's clock runs with real time but skips the receiver's waits; lags
// and pauses are made by moving it on.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include "SimProcess.h"
#include "WindowFixture.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"
#include "receiver/Connect.h"
#include "receiver/ReceiverSetup.h"
#include "receiver/visa/VisaLibrary.h"
#include "run/ui/ResultStrip.h"
#include "run/ui/UseManualDialog.h"
#include "shell/ReceiverHooks.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

class SkippingClock : public IRunClock {
public:
    SkippingClock() { m_real.start(); }
    int64_t NowMs() override { return m_real.elapsed() + m_offset; }
    void WaitMs(int32_t ms) override { m_offset += ms; }
    void Advance(int64_t ms) { m_offset += ms; }

private:
    QElapsedTimer m_real;
    int64_t m_offset = 0;
};

class RunWindowTest : public WindowTest {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        CloseReceiver(state);
        QLocale::setDefault(QLocale::c());
    }

    // tarvex-sim on `scenario` at `speed`, connected; then the window, whose
    // pages and settings ask `rx` (the test's fake receiver when none).
    void OpenAgainstSim(const char* scenario, double speed, bool fourChannel, IPanelReceiver* rx = nullptr) {
        sim = std::make_unique<SimProcess>(QStringList{"--scenario",
                                                       QStringLiteral(TARVEX_TEST_DATA_DIR "/") + scenario,
                                                       "--speed", QString::number(speed)});
        ASSERT_TRUE(sim->Running());
        state.Visa = CreateBuiltinVisaLibrary();
        ASSERT_TRUE(Connect(state, state.g_MeasSettings, messages, sim->SocketResource()));
        messages.shown.clear();
        runClock = &clock;
        freeSpace = [this](const QString&) { return free; };
        LoadSettings(fourChannel);
        if (rx != nullptr) state.g_MeasSettings.SetReceiver(rx);
        state.g_MeasSettings.m_FDType = 2;
        OpenLoaded(rx);
    }

    void SetDuration(const char* h, const char* m, const char* s) {
        Control<QLineEdit>("txtHours")->setText(QString::fromLatin1(h));
        Control<QLineEdit>("txtMinutes")->setText(QString::fromLatin1(m));
        Control<QLineEdit>("txtSeconds")->setText(QString::fromLatin1(s));
    }

    cMeasurementRun& Run() { return window->Run(); }
    bool Until(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }
    int32_t Lag() { return Run().GetWallClockSeconds() - state.ElapsedSeconds - Run().PauseSeconds(); }
    // The next tick sees a lag of `seconds`.
    void LagTo(int32_t seconds) {
        window->Timer_Meas_Timer();
        clock.Advance((seconds - Lag()) * int64_t{1000} + 500);
        window->Timer_Meas_Timer();
    }
    int64_t PkBytes(int32_t channel = 1) {
        return state.g_ResultBuffer[static_cast<size_t>(channel)]->PKFileLength();
    }

    // Both grids show `text` in the clicks row of `channel`.
    void ExpectClicks(int32_t channel, const QString& text) {
        EXPECT_EQ(GridLabel(window->ResultsPage(), "lblClicks", channel)->text(), text);
        EXPECT_EQ(GridLabel(window->Strip(), "lblClicks", channel)->text(), text);
    }
    void ExpectCaption(const QString& text, const QColor& color) {
        for (ui::ResultStrip* grid : {&window->ResultsPage(), &window->Strip()}) {
            const QLabel* caption =
                Find<QLabel>(*grid, grid == &window->Strip() ? QStringLiteral("lblLAnalysis2")
                                                             : QStringLiteral("lblLAnalysis"));
            EXPECT_EQ(caption->text(), text);
            EXPECT_EQ(caption->palette().color(QPalette::WindowText), color);
        }
    }
    void ExpectIdle() {
        EXPECT_TRUE(Control<QPushButton>("cmdStart")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>("MeasStopBtn")->isEnabled());
        EXPECT_FALSE(Control<QTimer>("Timer_Meas")->isActive());
        EXPECT_FALSE(state.MeasurementRunning);
        EXPECT_TRUE(Control<QTabWidget>("TabMain")->isTabEnabled(0));
    }

    std::unique_ptr<SimProcess> sim;
    SkippingClock clock;
    std::optional<int64_t> free = int64_t{1} << 40;
};

const QColor kGrey(128, 128, 128);

// Each refused start says why and leaves the loaded measurement as it was;
// "75" starts.
TEST_F(RunWindowTest, ARefusedStartSaysWhyAndKeepsTheLoadedMeasurement) {
    OpenAgainstSim("run_clicks.json", 20, false);
    messages.openPath = temp.filePath("saved.txt");
    QFile::copy(TARVEX_TEST_DATA_DIR "/measdata_saved.txt", *messages.openPath);
    Control<QAction>("load_menu")->trigger();
    ExpectClicks(1, "10");
    const int64_t held = PkBytes();
    ASSERT_GT(held, 0);

    const struct {
        const char* name;
        std::function<void()> enter;
        const char* text;  // nullptr: the run starts
        const char* title;
    } cases[] = {
        {"attenuation 16",
         [&] {
             Control<QCheckBox>("chkAtt")->setChecked(true);
             Control<QLineEdit>("txtAtt")->setText("16");
         },
         "Please enter the level of the HF Attenuation in a correct form (e.g. 20) from 0 to 75",
         "Error in HF attenuation declaration"},
        {"attenuation 5", [&] { Control<QLineEdit>("txtAtt")->setText("5"); },
         "Please enter the level of the HF Attenuation in a correct form (e.g. 20) from 0 to 75",
         "Error in HF attenuation declaration"},
        {"factor 0.50",
         [&] {
             Control<QCheckBox>("chkAtt")->setChecked(false);
             Control<QRadioButton>("optN_2")->click();
             Control<QComboBox>("Fac_Box")->setEditText("0.50");
         },
         "Please enter factor f in a correct form (e.g. 0.5)", "Error in factor f declaration"},
        {"disk space",
         [&] {
             Control<QRadioButton>("optN_0")->click();
             free = 10 * 1048576 + 1000;
         },
         // 1:02:05 of the loaded file: 3725 s at 16000 bytes a second.
         "Not enough disc space for measurement.\r\n56.8 MB needed,\r\n10.0 MB free!", "Low disc space"},
        {"attenuation 75",
         [&] {
             free = int64_t{1} << 40;
             Control<QCheckBox>("chkAtt")->setChecked(true);
             Control<QLineEdit>("txtAtt")->setText("75");
         },
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Control<QTabWidget>("TabMain")->setCurrentIndex(0);
        messages.shown.clear();
        c.enter();
        Click(Control<QPushButton>("cmdStart"));
        if (c.text == nullptr) {
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_TRUE(Control<QPushButton>("MeasStopBtn")->isEnabled());
            EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
            EXPECT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), ui::MeasurementWindow::kTraceTab);
            Click(Control<QPushButton>("MeasStopBtn"));
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.text);
        EXPECT_EQ(messages.shown[0].title, c.title);
        ExpectIdle();
        EXPECT_EQ(PkBytes(), held) << "the samples stay";
        ExpectClicks(1, "10");
        EXPECT_TRUE(state.g_ResultBuffer[1]->m_ReportFacts.Loaded);
    }
}

// Letters where a number belongs, or a correction that takes every trace
// out of the picture, never start a run: whether the page was left or Start
// was clicked from the field, the user is told and the run's settings never
// hold the entry.
TEST_F(RunWindowTest, WrongEntriesNeverStartARun) {
    OpenAgainstSim("run_clicks.json", 20, false);
    const QString frequency = "Invalid value for frequency!\r\nValid values: 9 - 3000000 (whole kHz)";
    const QString correction = "Invalid value for Correction!\r\nValid values: -50 - +50";
    const struct {
        const char* name;
        int page;
        QLineEdit* field;
        const char* typed;
        bool leavePage;  // the user goes to another page before Start
        QString message;
        const char* valid;  // typed back for the next case
    } cases[] = {
        {"frequency abc, page left", 2, Control<QLineEdit>("txtFrequency"), "abc", true, frequency, "150"},
        {"frequency abc", 2, Control<QLineEdit>("txtFrequency"), "abc", false, frequency, "150"},
        {"correction 500", 1, Control<QLineEdit>("txtCorrection"), "500", false, correction, "0"},
        {"correction abc, page left", 1, Control<QLineEdit>("txtCorrection"), "abc", true, correction, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Control<QTabWidget>("TabMain")->setCurrentIndex(c.page);
        messages.shown.clear();
        Type(c.field, c.typed, false);
        if (c.leavePage) ClickTab(3);
        Click(Control<QPushButton>("cmdStart"));
        EXPECT_FALSE(messages.shown.empty());
        for (const auto& shown : messages.shown)
            EXPECT_EQ(shown.text, c.message);
        ExpectIdle();
        EXPECT_EQ(state.g_MeasSettings.GetChannelMeasSetting(1).Frequency_kHz(), 150);
        EXPECT_EQ(state.g_MeasSettings.Correction, 0);
        Control<QTabWidget>("TabMain")->setCurrentIndex(c.page);
        Type(c.field, c.valid);
    }
    // Minutes typed with one digit are the minutes shown with two: the first
    // Start starts.
    messages.shown.clear();
    Control<QTabWidget>("TabMain")->setCurrentIndex(1);
    Type(Control<QLineEdit>("txtHours"), "0");
    Type(Control<QLineEdit>("txtMinutes"), "5");
    Type(Control<QLineEdit>("txtSeconds"), "00");
    Click(Control<QPushButton>("cmdStart"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
    EXPECT_EQ(Control<QLineEdit>("txtMinutes")->text(), "05");
    EXPECT_EQ(Control<QLabel>("MeasEndEnd")->text(), "0:05:00");
    EXPECT_EQ(Control<QLabel>("MeasTimeMin")->text(), "05");
    Click(Control<QPushButton>("MeasStopBtn"));
}

// A four-channel run to its end: the controls while it runs, the grids with
// the final figures, and Continue after the end counting the time since as
// a pause.
TEST_F(RunWindowTest, AShortRunToItsEnd) {
    OpenAgainstSim("run_clicks.json", 20, true);
    SetDuration("0", "00", "10");
    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Run().View().measuring);
    EXPECT_FALSE(Control<QPushButton>("cmdStart")->isEnabled());
    EXPECT_FALSE(Control<QAction>("Start_men")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("MeasStopBtn")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("cmdContiue")->isEnabled());
    EXPECT_FALSE(Control<QTabWidget>("TabMain")->isTabEnabled(1));
    EXPECT_FALSE(Control<QMenu>("mnuFile")->menuAction()->isEnabled());
    EXPECT_FALSE(Control<QAction>("load_menu")->isEnabled());
    EXPECT_FALSE(Control<QAction>("mnuPrint")->isEnabled());
    EXPECT_FALSE(GridLabel(window->Strip(), "lblClicks", 1)->isEnabled());
    EXPECT_EQ(Control<QLabel>("MeasEndEnd")->text(), "0:00:10");
    EXPECT_EQ(Control<QLabel>("MeasTimeSec")->text(), "10");
    ExpectCaption("Live Analysis", kGrey);

    ASSERT_TRUE(Until([&] { return Run().View().state == RunState::Idle; }));
    ExpectIdle();
    EXPECT_TRUE(Control<QPushButton>("cmdContiue")->isEnabled());
    EXPECT_TRUE(Control<QAction>("continue_menu")->isEnabled());
    EXPECT_TRUE(Control<QAction>("load_menu")->isEnabled());
    EXPECT_TRUE(Control<QAction>("mnuPrint")->isEnabled()) << "there is something to print";
    EXPECT_TRUE(GridLabel(window->Strip(), "lblClicks", 1)->isEnabled());
    EXPECT_EQ(Control<QLabel>("MeasTimeHour")->text(), "0");
    EXPECT_EQ(Control<QLabel>("MeasTimeMin")->text(), "00");
    EXPECT_EQ(Control<QLabel>("MeasTimeSec")->text(), "00");
    ExpectCaption("Final Analysis", Qt::black);
    const QRegularExpression rate(QStringLiteral("^\\d+\\.\\d\\d$")), lq(QStringLiteral("^\\d+\\.\\d$"));
    for (int32_t c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        for (ui::ResultStrip* grid : {&window->ResultsPage(), &window->Strip()}) {
            EXPECT_TRUE(rate.match(GridLabel(*grid, "lblClickRate", c)->text()).hasMatch());
            EXPECT_TRUE(lq.match(GridLabel(*grid, "lblLq", c)->text()).hasMatch());
        }
        EXPECT_TRUE(state.g_ResultBuffer[static_cast<size_t>(c)]->m_TestResults.m_blnValid);
    }
    EXPECT_GE(GridLabel(window->Strip(), "lblClicks", 1)->text().toInt(), 8)
        << "ten clicks a second apart from 1 s on";
    EXPECT_TRUE(Control<QAction>("mnuReportDetailed")->isEnabled());

    clock.Advance(100000);
    Click(Control<QPushButton>("cmdContiue"));
    EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
    EXPECT_GE(Run().PauseSeconds(), 100) << "the time since the end is a pause, not a lag";
    Click(Control<QPushButton>("MeasStopBtn"));
    ExpectIdle();
}

TEST_F(RunWindowTest, StopContinueAndChangedSettings) {
    OpenAgainstSim("run_clicks.json", 10, false);
    SetDuration("4", "00", "00");
    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Until([&] { return state.ElapsedSeconds >= 2; }));
    EXPECT_EQ(Control<QLabel>("MeasTimeHour")->text(), "3");
    Click(Control<QPushButton>("MeasStopBtn"));
    ExpectIdle();
    EXPECT_TRUE(Control<QPushButton>("cmdContiue")->isEnabled());
    const int64_t stoppedAt = PkBytes();
    QTest::qWait(300);
    EXPECT_EQ(PkBytes(), stoppedAt) << "no tick after Stop";

    clock.Advance(100000);
    Click(Control<QPushButton>("cmdContiue"));
    EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
    EXPECT_FALSE(Control<QPushButton>("cmdContiue")->isEnabled());
    EXPECT_GE(Run().PauseSeconds(), 100);
    ASSERT_TRUE(Until([&] { return PkBytes() > stoppedAt; }));
    EXPECT_LE(Lag(), 2);

    Click(Control<QPushButton>("MeasStopBtn"));
    Control<QLineEdit>("txtL")->setText("60");
    Click(Control<QPushButton>("cmdContiue"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Measurement settings changed!\r\nPlease restart test.");
    EXPECT_EQ(Run().View().state, RunState::Stopped);
    EXPECT_FALSE(Control<QTimer>("Timer_Meas")->isActive());
}

// Events that arrive while a step lets pending events run: a second Start
// inside the start is dropped, a close inside a tick waits for its end.
TEST_F(RunWindowTest, ClicksAndACloseInsideAStep) {
    OpenAgainstSim("run_clicks.json", 10, false);
    SetDuration("0", "10", "00");
    int startsSeen = 0;
    QTimer::singleShot(0, window.get(), [&] {
        Click(Control<QPushButton>("cmdStart"));  // arrives while the first start lets events run
        ++startsSeen;
    });
    Click(Control<QPushButton>("cmdStart"));
    EXPECT_EQ(startsSeen, 1);
    EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_TRUE(Until([&] { return PkBytes() > 0; }));

    bool closedInside = false;
    messages.answers = {kResultYes};  // the run is not saved: close anyway
    QTimer::singleShot(0, window.get(), [&] {
        window->close();
        closedInside = true;
        EXPECT_EQ(ended, 0) << "the tick is still running";
        EXPECT_TRUE(window->isVisible());
    });
    window->Timer_Meas_Timer();
    EXPECT_TRUE(closedInside);
    EXPECT_EQ(ended, 1) << "closed once the tick was over";
    EXPECT_FALSE(state.MeasurementRunning);
}

// A measurement of this session is not given up unasked: Start over it and
// closing the window ask once, "No" keeps it; after File -> Save nothing is
// asked.
TEST_F(RunWindowTest, AnUnsavedMeasurementIsNotDroppedUnasked) {
    OpenAgainstSim("run_clicks.json", 20, false);
    SetDuration("0", "00", "02");
    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Until([&] { return Run().View().state == RunState::Idle; }));
    const int64_t held = PkBytes();
    ASSERT_GT(held, 0);
    const QString lost = QStringLiteral("The measurement has not been saved and will be lost.\r\n");

    const struct {
        const char* what;
        std::function<void()> act;
        const char* question;
    } refusals[] = {
        {"Start", [&] { Click(Control<QPushButton>("cmdStart")); }, "Start a new measurement?"},
        {"Close", [&] { window->close(); }, "Close anyway?"},
        {"Quit", [&] { Control<QAction>("quit_men")->trigger(); }, "Quit anyway?"},
        {"Close button", [&] { Click(Control<QPushButton>("cmdClose")); }, "Quit anyway?"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        messages.shown.clear();
        messages.answers = {kResultNo};
        r.act();
        ASSERT_EQ(messages.Texts(), QStringList{lost + QString::fromLatin1(r.question)});
        EXPECT_EQ(messages.shown[0].style, kMsgYesNo | kMsgExclamation);
        ExpectIdle();
        EXPECT_EQ(PkBytes(), held);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(ended, 0);
    }

    messages.shown.clear();
    messages.answers = {kResultYes};
    Click(Control<QPushButton>("cmdStart"));
    EXPECT_EQ(messages.shown.size(), 1u) << "asked once";
    EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
    ASSERT_TRUE(Until([&] { return Run().View().state == RunState::Idle; }));

    // Saved: nothing to lose, nothing asked; the next run is unsaved again.
    messages.shown.clear();
    messages.savePath = temp.filePath("run.txt");
    Control<QAction>("save_menu")->trigger();
    EXPECT_FALSE(window->Unsaved());
    Click(Control<QPushButton>("cmdStart"));
    EXPECT_TRUE(messages.shown.empty());
    Click(Control<QPushButton>("MeasStopBtn"));
    EXPECT_TRUE(window->Unsaved());
    messages.answers = {kResultYes};
    window->close();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(ended, 1);
}

// Continue resumes a run of this session only: not on a fresh start, and
// not a loaded measurement, analysed or not.
TEST_F(RunWindowTest, ContinueOnlyForARunOfThisSession) {
    OpenAgainstSim("run_clicks.json", 20, false);
    const auto continueOffered = [&] {
        EXPECT_EQ(Control<QPushButton>("cmdContiue")->isEnabled(),
                  Control<QAction>("continue_menu")->isEnabled());
        return Control<QPushButton>("cmdContiue")->isEnabled();
    };
    EXPECT_FALSE(continueOffered());
    Click(Control<QPushButton>("cmdStartAnalysis"));
    EXPECT_FALSE(continueOffered()) << "an analysis of nothing is no run";

    SetDuration("0", "00", "02");
    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Until([&] { return Run().View().state == RunState::Idle; }));
    EXPECT_TRUE(continueOffered()) << "a run that ended by itself";

    messages.openPath = temp.filePath("saved.txt");
    QFile::copy(TARVEX_TEST_DATA_DIR "/measdata_saved.txt", *messages.openPath);
    Control<QAction>("load_menu")->trigger();  // Load asks its own question (answered OK)
    ASSERT_TRUE(state.g_ResultBuffer[1]->m_ReportFacts.Loaded);
    EXPECT_FALSE(continueOffered());
    Click(Control<QPushButton>("cmdStartAnalysis"));
    EXPECT_FALSE(continueOffered());
    const int64_t loaded = PkBytes();
    Control<QAction>("continue_menu")->trigger();
    window->cmdContiue_Click();
    EXPECT_FALSE(Control<QTimer>("Timer_Meas")->isActive());
    EXPECT_EQ(PkBytes(), loaded);

    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Until([&] { return state.ElapsedSeconds >= 1; }));
    Click(Control<QPushButton>("MeasStopBtn"));
    EXPECT_TRUE(continueOffered()) << "after Stop";
}

// The receiver stops delivering at 4 s of the scenario.
// A receiver that still answers but sends nothing is named over the graph
// (never as a performance problem); after 120 s the run stops with one
// question, keeps what arrived and, answered Yes, analyses it as a short run.
TEST_F(RunWindowTest, AReceiverThatFallsSilent) {
    OpenAgainstSim("run_stall.json", 10, true);
    SetDuration("1", "00", "00");
    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Until([&] { return state.ElapsedSeconds >= 2; }));
    QTest::qWait(500);  // the rest the receiver delivers before it stalls
    EXPECT_FALSE(Control<QLabel>("lblPerformanceWarning")->isVisible());

    LagTo(35);
    EXPECT_TRUE(Control<QLabel>("lblPerformanceWarning")->isVisible());
    const QString silent = Control<QLabel>("lblPerformanceWarning")->text();
    EXPECT_TRUE(silent.startsWith("No data from the receiver at " + sim->SocketResource()))
        << silent.toStdString();
    EXPECT_FALSE(silent.contains("performance"));
    EXPECT_FALSE(state.g_MeasSettings.m_NoLiveAnalysis) << "nothing is given up for data that do not come";
    QTest::mouseClick(Control<QLabel>("lblPerformanceWarning"), Qt::LeftButton);
    EXPECT_FALSE(Control<QLabel>("lblPerformanceWarning")->isVisible()) << "a click hides it";

    messages.answers = {kResultYes};
    LagTo(121);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Receiver lost");
    EXPECT_TRUE(messages.shown[0].text.contains("has sent no data for"))
        << messages.shown[0].text.toStdString();
    ASSERT_TRUE(Until([&] { return Run().View().state == RunState::Idle; }));
    ExpectIdle();
    ExpectCaption("Final Analysis", Qt::black);
    EXPECT_EQ(GridLabel(window->Strip(), "lblNote", 1)->text(), "Short run");
    EXPECT_TRUE(GridLabel(window->Strip(), "lblNote", 1)->toolTip().contains("of the requested 1:00:00"));
}

// The receiver killed in the middle of a run: one message naming the resource
// and the VISA status, the status bar says "lost", the samples stay, no
// verdict is offered unasked; a receiver back on the same address is
// reopened by Reconnect without restarting the program.
TEST_F(RunWindowTest, AReceiverKilledMidRun) {
    OpenAgainstSim("run_clicks.json", 10, false);
    const QString resource = sim->SocketResource();
    const QString port = resource.section(QLatin1String("::"), 2, 2);
    SetDuration("0", "10", "00");
    Click(Control<QPushButton>("cmdStart"));
    EXPECT_TRUE(Control<QLabel>("lblReceiver")->text().contains("measuring"))
        << Control<QLabel>("lblReceiver")->text().toStdString();
    ASSERT_TRUE(Until([&] { return state.ElapsedSeconds >= 2; }));
    sim.reset();
    messages.answers = {kResultNo};  // not analysed yet: the engineer decides later
    ASSERT_TRUE(Until([&] { return !Control<QTimer>("Timer_Meas")->isActive(); }, 20000));
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString text = messages.shown[0].text;
    EXPECT_TRUE(text.contains(resource)) << text.toStdString();
    EXPECT_TRUE(text.contains("VI_ERROR_")) << text.toStdString();
    EXPECT_FALSE(Control<QLabel>("lblPerformanceWarning")->isVisible());
    EXPECT_TRUE(Control<QLabel>("lblReceiver")->text().contains("lost"))
        << Control<QLabel>("lblReceiver")->text().toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("Acquisition stopped"));
    EXPECT_GT(PkBytes(), 0) << "what arrived is kept";
    EXPECT_FALSE(Control<QPushButton>("cmdReport")->isEnabled())
        << "no report of figures that were never analysed";
    EXPECT_TRUE(Control<QPushButton>("cmdStartAnalysis")->isEnabled());

    // The receiver comes back on the same address.
    sim = std::make_unique<SimProcess>(QStringList{"--socket-port", port, "--scenario",
                                                   TARVEX_TEST_DATA_DIR "/run_clicks.json", "--speed", "10"});
    if (!sim->Running()) GTEST_SKIP() << "the port was taken meanwhile";
    Control<QAction>("reconnect_menu")->trigger();
    EXPECT_TRUE(Control<QLabel>("lblReceiver")->text().contains("connected"))
        << Control<QLabel>("lblReceiver")->text().toStdString();
    Click(Control<QPushButton>("cmdStartAnalysis"));
    ASSERT_TRUE(Until([&] { return Control<QPushButton>("cmdReport")->isEnabled(); }));
    EXPECT_EQ(GridLabel(window->Strip(), "lblNote", 1)->text(), "Short run");
    EXPECT_TRUE(GridLabel(window->Strip(), "lblVerdict", 1)->text().endsWith(" (short run)"))
        << GridLabel(window->Strip(), "lblVerdict", 1)->text().toStdString();
}

// A limit below the receiver's floor: the level is above L from the first
// sample to the last. The grid says so while the run measures, and the
// verdict is no clean green PASSED.
TEST_F(RunWindowTest, ALevelAboveLFromTheStartIsNoCleanPass) {
    OpenAgainstSim("run_clicks.json", 20, false);
    Control<QLineEdit>("txtL")->setText("20");
    SetDuration("0", "00", "05");
    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Until([&] { return state.ElapsedSeconds >= 1 || Run().View().state == RunState::Idle; }));
    EXPECT_EQ(GridLabel(window->Strip(), "lblNote", 1)->text(), "Above L") << "said while measuring";
    ASSERT_TRUE(Until([&] { return Run().View().state == RunState::Idle; }));
    const cTestResults& t = state.g_ResultBuffer[1]->m_TestResults;
    ASSERT_TRUE(t.IsReportable());
    EXPECT_EQ(t.m_eTestStatus, kStatusPassed) << "the verdict stays what the rules compute";
    EXPECT_TRUE(t.HasQualifier(kQualifierAboveLimit));
    EXPECT_TRUE(t.HasQualifier(kQualifierObservation)) << "5 s, no click";
    const QLabel* verdict = GridLabel(window->Strip(), "lblVerdict", 1);
    EXPECT_EQ(verdict->text(), "PASSED (above L)");
    EXPECT_NE(verdict->palette().color(QPalette::WindowText), QColor(0, 140, 0)) << "not green";
    EXPECT_EQ(GridLabel(window->Strip(), "lblNote", 1)->text(), "Above L");
    EXPECT_TRUE(GridLabel(window->Strip(), "lblNote", 1)->toolTip().contains("0 of 40 clicks"))
        << GridLabel(window->Strip(), "lblNote", 1)->toolTip().toStdString();
}

// The receiver killed and back on its address: Continue reopens it and goes
// on with the same run (nothing was changed); the status bar says
// "connected" from the first look, before any Start.
TEST_F(RunWindowTest, AReceiverBackOnItsAddressIsContinued) {
    // The program's own receiver for the pages: they ask it for the
    // automatic attenuation, as the desktop program does.
    ProgramReceiver receiverOfTheProgram(state);
    OpenAgainstSim("run_clicks.json", 10, true, &receiverOfTheProgram);
    EXPECT_TRUE(Control<QLabel>("lblReceiver")->text().contains("connected"))
        << Control<QLabel>("lblReceiver")->text().toStdString();
    EXPECT_FALSE(Control<QLabel>("lblReceiver")->text().contains("not connected"));
    const QString port = sim->SocketResource().section(QLatin1String("::"), 2, 2);
    SetDuration("0", "10", "00");
    Click(Control<QPushButton>("cmdStart"));
    ASSERT_TRUE(Until([&] { return state.ElapsedSeconds >= 2; }));
    sim.reset();
    messages.answers = {kResultNo};
    ASSERT_TRUE(Until([&] { return !Control<QTimer>("Timer_Meas")->isActive(); }, 20000));
    const int64_t kept = PkBytes();
    messages.shown.clear();

    sim = std::make_unique<SimProcess>(QStringList{"--socket-port", port, "--scenario",
                                                   TARVEX_TEST_DATA_DIR "/run_clicks.json", "--speed", "10"});
    if (!sim->Running()) GTEST_SKIP() << "the port was taken meanwhile";
    ASSERT_TRUE(Control<QPushButton>("cmdContiue")->isEnabled());
    Click(Control<QPushButton>("cmdContiue"));
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().text.toStdString();
    EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
    ASSERT_TRUE(Until([&] { return PkBytes() > kept; }));
    EXPECT_TRUE(Control<QLabel>("lblReceiver")->text().contains("measuring"))
        << Control<QLabel>("lblReceiver")->text().toStdString();
    Click(Control<QPushButton>("MeasStopBtn"));
    // The window goes before the receiver it was given.
    window->hide();
    window.reset();
    state.g_MeasSettings.SetReceiver(nullptr);
}

// Nothing measured: Start Analysis gives "No data", no report, and Save
// refuses instead of writing RESULT : PASSED.
TEST_F(RunWindowTest, NothingMeasuredGivesNoVerdict) {
    OpenAgainstSim("run_clicks.json", 10, false);
    Click(Control<QPushButton>("cmdStartAnalysis"));
    EXPECT_EQ(GridLabel(window->Strip(), "lblNote", 1)->text(), "No data");
    EXPECT_FALSE(Control<QPushButton>("cmdReport")->isEnabled());
    messages.shown.clear();
    messages.savePath = temp.filePath("nothing.txt");
    Control<QAction>("save_menu")->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "Nothing to save");
    EXPECT_FALSE(QFile::exists(temp.filePath("nothing.txt")));
}

// The grids under a decimal-comma locale, and the reset of one column.
TEST_F(RunWindowTest, GridFormatsAndResetOfOneColumn) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Open(true);
    ShowChannelResults(&window->Grid(), 7, 1.5, 2, 66, 43.27, 3, 43, 1, true);
    ShowChannelResults(&window->Grid(), 4, 12.345, 0, 56, 50.05, 1, 25, 2, true);
    for (ui::ResultStrip* grid : {&window->ResultsPage(), &window->Strip()}) {
        EXPECT_EQ(GridLabel(*grid, "lblClickRate", 1)->text(), "1.50");
        EXPECT_EQ(GridLabel(*grid, "lblLq", 1)->text(), "43.3");
        EXPECT_EQ(GridLabel(*grid, "lblClicks", 1)->text(), "7");
        EXPECT_EQ(GridLabel(*grid, "lblClicksGreateLqPC", 1)->text(), "43");
        EXPECT_EQ(GridLabel(*grid, "lblClickRate", 2)->text(), "12.35");
    }
    ExpectCaption("Final Analysis", Qt::black);
    // Each grid names its labels its own way (the results page without the "2").
    EXPECT_NE(window->ResultsPage().findChild<QLabel*>("lblClicks_1"), nullptr);
    EXPECT_EQ(window->ResultsPage().findChild<QLabel*>("lblClicks2_1"), nullptr);
    EXPECT_NE(window->Strip().findChild<QLabel*>("lblClicks2_1"), nullptr);

    window->ResetLiveInfo(2);
    const QString limit2 = QString::number(state.g_MeasSettings.GetChannelMeasSetting(2).Limit_dBuV);
    for (ui::ResultStrip* grid : {&window->ResultsPage(), &window->Strip()}) {
        EXPECT_EQ(GridLabel(*grid, "lblClickRate", 2)->text(), "0.00");
        EXPECT_EQ(GridLabel(*grid, "lblClicks", 2)->text(), "0");
        EXPECT_EQ(GridLabel(*grid, "lblLq", 2)->text(), "0");
        EXPECT_EQ(GridLabel(*grid, "lblL", 2)->text(), limit2);
        EXPECT_EQ(GridLabel(*grid, "lblClickRate", 1)->text(), "1.50") << "column 1 stays";
    }
    ExpectCaption("Live Analysis", kGrey);
}

// frmUseManual: which answers switch the click-rate page to "Manually".
TEST_F(RunWindowTest, TheManualClickRateQuestion) {
    Open(false);
    const char* const kNotARate = "Invalid value for click rate!\nValid values: 0 to below 30";
    const struct {
        const char* typed;
        const char* rate;     // nullptr: refused, the dialog stays
        const char* warning;  // why, when refused
    } cases[] = {{"29,9", "29.9", nullptr},
                 {"29.9", "29.9", nullptr},
                 {"0", "0", nullptr},
                 {"abc", nullptr, kNotARate},
                 {"", nullptr, kNotARate},
                 {"-1", nullptr, kNotARate},
                 {"30", nullptr, "Please select a value < 30"},
                 {"30,0", nullptr, "Please select a value < 30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Control<QRadioButton>("optN_0")->click();
        ui::UseManualDialog dialog(Pages(), window.get());
        dialog.show();
        Find<QLineEdit>(dialog, "txtCR500")->setText(QString::fromLatin1(c.typed));
        Click(Find<QPushButton>(dialog, "cmdOK_0"));
        if (c.rate == nullptr) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(Find<QLabel>(dialog, "lblWarning")->isHidden());
            EXPECT_EQ(Find<QLabel>(dialog, "lblWarning")->text(), c.warning);
            EXPECT_TRUE(Control<QRadioButton>("optN_0")->isChecked());
            continue;
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(Control<QRadioButton>("optN_1")->isChecked());
        EXPECT_EQ(Control<QLineEdit>("txtClickRate")->text(), c.rate);
    }
    // The close box and "No" change nothing.
    Control<QRadioButton>("optN_0")->click();
    for (int button : {-1, 1}) {
        ui::UseManualDialog dialog(Pages(), window.get());
        dialog.show();
        Find<QLineEdit>(dialog, "txtCR500")->setText("5");
        if (button < 0) {
            dialog.close();
        } else {
            Click(Find<QPushButton>(dialog, "cmdOK_1"));
        }
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(Control<QRadioButton>("optN_0")->isChecked());
    }
}

// The question comes up at the start of a one-channel run at 1.4 MHz that
// would measure its clicks, and its answer is what the run measures with.
TEST_F(RunWindowTest, StartAskesForAManualRateAt1400kHz) {
    OpenAgainstSim("run_clicks.json", 20, false);
    Control<QTabWidget>("TabMain")->setCurrentIndex(2);
    Control<QLineEdit>("txtFrequency")->setText("1400");
    SetDuration("0", "01", "00");
    bool asked = false;
    WhenModal([&](QWidget* w) {
        auto* dialog = dynamic_cast<ui::UseManualDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        // Letters are no rate of 0: the question stays until a rate is given.
        Find<QLineEdit>(*dialog, "txtCR500")->setText("abc");
        Click(Find<QPushButton>(*dialog, "cmdOK_0"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(Find<QLabel>(*dialog, "lblWarning")->isHidden());
        Find<QLineEdit>(*dialog, "txtCR500")->setText("12,5");
        Click(Find<QPushButton>(*dialog, "cmdOK_0"));
    });
    Click(Control<QPushButton>("cmdStart"));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(Control<QTimer>("Timer_Meas")->isActive());
    EXPECT_EQ(state.g_MeasSettings.N_Type, 1);
    EXPECT_DOUBLE_EQ(state.g_MeasSettings.dblUserDefinedClickRate(), 12.5);
    Click(Control<QPushButton>("MeasStopBtn"));
}

}  // namespace
