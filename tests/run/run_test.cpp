// The measurement run against tarvex-sim: how a run ends (by time, by
// clicks, by the performance watch), Stop and Continue, the start checks, a
// receiver that stops delivering or drops the connection, re-entered ticks and
// errors inside a tick. The clock runs with real time but skips the run's
// waits; lags and pauses are made by moving it on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <cstring>
#include <set>

#include "FileSizeLimit.h"
#include "RunHarness.h"
#include "data/ResultBuffer.h"
#include "evaluation/CheckClickLive.h"

namespace tarvex::test {
namespace {

// Drives the measurement run end to end against the simulator, one scenario per test. Each test
// builds a RunHarness from a scenario file, asserts Connected, sets the duration and edits the
// panel entries in h.panels, then calls Start and drives ticks with TickToEnd or TickUntil.
// Results are read back from run->View(), the shared h.state (settings, result buffers, counters),
// h.grid and the messages shown. h.messages.answers scripts the user's replies to questions, and
// the onViewChanged and onEvents hooks watch view changes or break into a tick. Continue and
// StartAnalysis are only called after Stop.
constexpr const char* kClicks = "run_clicks.json";

// Checks the state every finished run shares: idle, timer off, Continue and the file items
// enabled, the final caption, and ABORt and the key unlock sent to the receiver. Channels are
// indexed from 1, and each active one must hold a valid result and the same sample count as
// channel 1.
void ExpectAnalysed(RunHarness& h, int32_t channels) {
    EXPECT_EQ(h.run->View().state, RunState::Idle);
    EXPECT_FALSE(h.run->View().measuring);
    EXPECT_FALSE(h.run->View().timerEnabled);
    EXPECT_FALSE(h.state.MeasurementRunning);
    EXPECT_TRUE(h.run->View().continueEnabled);
    EXPECT_TRUE(h.run->View().fileItemsEnabled);
    EXPECT_EQ(h.grid.caption, "Final Analysis");
    for (int32_t c = 1; c <= channels; ++c) {
        SCOPED_TRACE(c);
        // Slot 0 of g_ResultBuffer is never checked; channels run 1..channels.
        EXPECT_TRUE(h.state.g_ResultBuffer[static_cast<size_t>(c)]->m_TestResults.m_blnValid);
        EXPECT_EQ(h.Samples(c), h.Samples(1)) << "every channel holds the same number of samples";
    }
    EXPECT_TRUE(h.run->View().reportEnabled);
    EXPECT_TRUE(h.Sent("ABORt"));
    EXPECT_TRUE(h.Sent("SYSTEM:KLOCK OFF; *CLS"));
}

// Parameterised over (link, mode) pairs; only the two pairs listed in the instantiation below are
// run.
class RunEndsByTime : public ::testing::TestWithParam<std::tuple<Link, Mode>> {};

TEST_P(RunEndsByTime, AfterTheDurationInDataNotInClockTime) {
    const auto [link, mode] = GetParam();
    RunHarness h(kClicks, 20, link, mode);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(10);
    ASSERT_TRUE(h.run->Start());
    EXPECT_EQ(h.run->View().state, RunState::Running);
    EXPECT_TRUE(h.state.MeasurementRunning);
    EXPECT_EQ(h.grid.caption, "Live Analysis");
    EXPECT_EQ(h.grid.rows[1].limit, "66");
    EXPECT_EQ(h.grid.rows[1].clickRate, "0.00");
    EXPECT_EQ(h.run->View().scaleEnd, "0:00:10");
    EXPECT_EQ(h.run->View().scaleResolution, "\\00:01");
    // The clock skips waits but adds them to waited, so the settling wait is seen without costing
    // real time.
    EXPECT_GE(h.clock.waited, 1200) << "the settling wait after the set-up";
    // TickToEnd must reach the end on its own; the run decides when the duration has passed.
    ASSERT_TRUE(h.TickToEnd());

    // Click mode analyses four channels, time domain only one.
    const int32_t channels = mode == Mode::ClickMode ? 4 : 1;
    ExpectAnalysed(h, channels);
    // The duration counts in data, so sample count times the exact sample period must reach 10 s.
    // It may pass 10 s by less than one 8000-sample block, because the end is only noticed after a
    // whole block arrives.
    const double period_s = h.state.g_MeasSettings.ExactMeasTime_us() / 1e6;
    EXPECT_GE(h.Samples() * period_s, 10.0);
    EXPECT_LT(h.Samples() * period_s, 10.0 + 8000 * period_s) << "at most one block beyond the duration";
    // Elapsed and remaining seconds are held at exactly 10 and 0, even though the data ran
    // slightly past.
    EXPECT_EQ(h.state.ElapsedSeconds, 10);
    EXPECT_EQ(h.state.RemainingSeconds, 0);
    EXPECT_EQ(h.run->View().remainingHours, "0");
    EXPECT_EQ(h.run->View().remainingMinutes, "00");
    EXPECT_EQ(h.run->View().remainingSeconds, "00");
    EXPECT_TRUE(h.state.DebugOutput.Text().contains(QStringLiteral("Messdauer: ")));
    // The summary report is offered only after a click-mode run.
    EXPECT_EQ(h.run->View().summaryReportEnabled, mode == Mode::ClickMode);
    // Ten clicks a second apart on channel 1, from 1 s on.
    EXPECT_GE(h.state.g_ResultBuffer[1]->m_TestResults.m_lng_Clicks10ms, 8);
    // Problems() lists each command the simulator could not follow; an empty list means the whole
    // exchange was accepted.
    EXPECT_EQ(h.sim.Problems(), std::vector<std::string>{}) << "the simulator followed every command";
}

INSTANTIATE_TEST_SUITE_P(LinksAndModes, RunEndsByTime,
                         ::testing::Values(std::make_tuple(Link::Socket, Mode::TimeDomain),
                                           std::make_tuple(Link::Vxi11, Mode::ClickMode)),
                         [](const auto& test) {
                             // Builds names such as "SocketTimeDomain" and "Vxi11ClickMode"; gtest
                             // needs them made of letters and digits only.
                             return std::string(std::get<0>(test.param) == Link::Socket ? "Socket"
                                                                                        : "Vxi11") +
                                    (std::get<1>(test.param) == Mode::TimeDomain ? "TimeDomain"
                                                                                 : "ClickMode");
                         });

// Channel 1 clicks every second, channel 2 every three seconds (both from 1 s).
TEST(RunEndsByClicks, AndOrAndTheDurationStillEnds) {
    // One row per way a run can end. clicksEnd 1 means the first channel to reach the count ends
    // it (OR) and 0 means every channel must (AND); endsByTime marks the row where the duration
    // must win. The min fields are lower bounds on the final click counts.
    const struct {
        const char* name;
        Mode mode;
        int32_t clicksEnd;
        int32_t clicks;
        int32_t duration_s;
        bool endsByTime;
        int32_t minChannel1, minChannel2;
    } cases[] = {
        {"one channel: channel 1 alone", Mode::TimeDomain, 0, 4, 60, false, 4, 0},
        {"OR: channel 1 first", Mode::ClickMode, 1, 4, 60, false, 4, 0},
        {"AND: channel 2 as well", Mode::ClickMode, 0, 4, 60, false, 4, 4},
        {"the duration comes first", Mode::ClickMode, 1, 100, 6, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunHarness h(kClicks, 20, Link::Socket, c.mode);
        ASSERT_TRUE(h.Connected());
        h.SetDuration(c.duration_s);
        // TestDurationType false makes the click count, not only the duration, end the run.
        h.panels.tmp.TestDurationType = false;
        h.panels.tmp.TestDurationNoClicks = c.clicks;
        h.panels.tmp.m_ClicksEnd = c.clicksEnd;
        // What the live check showed when the run ended, before the final analysis.
        int32_t live1 = -1, live2 = -1;
        bool ticking = false;
        // Captures the grid once, at the first view change where the timer is off after having
        // been on. ticking keeps a view change before Start from triggering it, and live1 >= 0
        // keeps later changes, such as the final analysis, from overwriting it.
        h.onViewChanged = [&](const RunView& view) {
            ticking |= view.timerEnabled;
            if (!ticking || view.timerEnabled || live1 >= 0) return;
            live1 = h.grid.ClicksText(1).toInt();
            live2 = h.grid.ClicksText(2).toInt();
        };
        ASSERT_TRUE(h.run->Start());
        ASSERT_TRUE(h.TickToEnd());
        ExpectAnalysed(h, c.mode == Mode::ClickMode ? 4 : 1);
        // With 100 clicks needed in 6 s the count is never reached, so elapsed must equal the full
        // duration.
        if (c.endsByTime) {
            EXPECT_EQ(h.state.ElapsedSeconds, c.duration_s);
            continue;
        }
        // Every other row must end before its 60 s duration.
        EXPECT_LT(h.state.ElapsedSeconds, c.duration_s);
        // The channel that decided the end had just reached the count.
        const bool both = c.mode == Mode::ClickMode && c.clicksEnd == 0;
        EXPECT_GE(live1, c.clicks);
        // The channel that decided the end must not be far past the count. Channel 1 clicks at 1,
        // 2, 3, 4 s and channel 2 at 1, 4, 7, 10 s. With AND and 4 clicks the end comes at about
        // 10 s, so channel 1 is bounded only from below. With OR the end comes at about 4 s, when
        // channel 2 has just 2 clicks.
        EXPECT_LE(both ? live2 : live1, c.clicks + 1) << "ended within a block of the count";
        if (both) {
            EXPECT_GE(live2, c.clicks);
        } else if (c.mode == Mode::ClickMode) {
            EXPECT_LT(live2, c.clicks) << "OR did not wait for channel 2";
        }
        // The final analysis's own count, checked against the row's lower bounds.
        EXPECT_GE(h.state.g_ResultBuffer[1]->m_TestResults.m_lng_Clicks10ms, c.minChannel1);
        if (c.mode == Mode::ClickMode) {
            EXPECT_GE(h.state.g_ResultBuffer[2]->m_TestResults.m_lng_Clicks10ms, c.minChannel2);
        }
    }
}

TEST(RunStopContinue, ThePauseIsOutOfTheWatchAndTheDataGoOn) {
    RunHarness h(kClicks, 10);
    ASSERT_TRUE(h.Connected());
    // 14400 s is 4 hours, so remaining hours reads "4" at the start and "3" with "59" minutes
    // after 3 s.
    h.SetDuration(14400);
    ASSERT_TRUE(h.run->Start());
    EXPECT_EQ(h.run->View().remainingHours, "4");
    ASSERT_TRUE(h.TickUntil([&] { return h.state.ElapsedSeconds >= 3; }));
    EXPECT_EQ(h.run->View().remainingHours, "3");
    EXPECT_EQ(h.run->View().remainingMinutes, "59");

    // Stop sends ABORt and turns the timer off, but keeps the buffers so Continue can resume into
    // them.
    h.run->Stop();
    EXPECT_EQ(h.run->View().state, RunState::Stopped);
    EXPECT_FALSE(h.run->View().timerEnabled);
    EXPECT_FALSE(h.state.MeasurementRunning);
    EXPECT_TRUE(h.run->View().continueEnabled);
    EXPECT_TRUE(h.Sent("ABORt"));
    const int64_t stoppedAt = h.Samples();
    // A tick that arrives after Stop must leave the data untouched.
    h.run->Tick();
    EXPECT_EQ(h.Samples(), stoppedAt) << "no tick after Stop";

    // The stop lasts 100 s of clock time; PauseSeconds may read up to 2 s more because the clock
    // also runs with real time.
    h.clock.Advance(100000);  // 100 s stopped
    ASSERT_TRUE(h.run->Continue());
    EXPECT_EQ(h.run->View().state, RunState::Running);
    EXPECT_TRUE(h.state.MeasurementRunning);
    EXPECT_GE(h.run->PauseSeconds(), 100);
    EXPECT_LE(h.run->PauseSeconds(), 102);
    ASSERT_TRUE(h.TickUntil([&] { return h.state.ElapsedSeconds >= 6; }));
    EXPECT_GT(h.Samples(), stoppedAt) << "the same buffers go on";
    // The pause is kept out of the lag the performance watch measures, so no warning follows the
    // 100 s stop.
    EXPECT_FALSE(h.run->View().performanceWarningVisible) << "the pause is no lag";
    EXPECT_LE(h.Lag(), 2);

    h.run->Stop();
    // Analysis of a stopped run finishes it exactly like a run that reached its end.
    h.run->StartAnalysis();
    ExpectAnalysed(h, 1);
}

// Start Analysis after a stopped four-channel run with channels 2 and 4
// switched off: the panels' settings rule, only the active channels are
// analysed and checked live, and the report buttons stay off.
TEST(RunStopContinue, StartAnalysisTakesThePanelsAndTheActiveChannels) {
    RunHarness h(kClicks, 20, Link::Socket, Mode::ClickMode);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(600);
    // Channels 2 and 4 are switched off in the panels before Start, so the run takes them as
    // inactive.
    h.panels.tmp.GetChannelMeasSetting(2).blnActive = false;
    h.panels.tmp.GetChannelMeasSetting(4).blnActive = false;
    ASSERT_TRUE(h.run->Start());
    ASSERT_TRUE(h.TickUntil([&] { return h.state.ElapsedSeconds >= 5; }));
    h.run->Stop();
    EXPECT_GT(h.grid.ClicksText(1).toInt(), 0) << "checked live";
    EXPECT_EQ(h.grid.ClicksText(2), "0") << "not checked live";
    // 95 dBuV is above every click, so the final analysis finding zero clicks shows that the
    // panels' limit replaced the run's 66 dBuV.
    h.panels.tmp.GetChannelMeasSetting(1).Limit_dBuV = 95;  // above every click
    h.run->StartAnalysis();
    EXPECT_EQ(h.run->View().state, RunState::Idle);
    EXPECT_EQ(h.grid.caption, "Final Analysis");
    EXPECT_EQ(h.grid.rows[1].limit, "95");
    EXPECT_EQ(h.grid.ClicksText(1), "0");
    for (int32_t c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        // Only the odd channels 1 and 3 are active, so only they get a valid result.
        EXPECT_EQ(h.state.g_ResultBuffer[static_cast<size_t>(c)]->m_TestResults.m_blnValid, c % 2 == 1);
        EXPECT_EQ(h.Samples(c), h.Samples(1)) << "inactive channels still store their samples";
    }
    // Even after analysis no report is offered for this run.
    EXPECT_FALSE(h.run->View().reportEnabled);
    EXPECT_FALSE(h.run->View().summaryReportEnabled);
}

TEST(RunStopContinue, ChangedSettingsAreRefused) {
    RunHarness h(kClicks, 10);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(600);
    ASSERT_TRUE(h.run->Start());
    ASSERT_TRUE(h.TickUntil([&] { return h.Samples() > 0; }));
    h.run->Stop();
    // The run was started with 66 dBuV; any change in the panels before Continue makes them differ
    // from the run's settings.
    h.panels.tmp.GetChannelMeasSetting(1).Limit_dBuV = 60;
    EXPECT_FALSE(h.run->Continue());
    ASSERT_EQ(h.messages.shown.size(), 1u);
    EXPECT_EQ(h.messages.shown[0].text, "Measurement settings changed!\r\nPlease restart test.");
    EXPECT_EQ(h.messages.shown[0].style, kMsgInformation);
    EXPECT_EQ(h.run->View().state, RunState::Stopped);
    EXPECT_FALSE(h.run->View().timerEnabled);
    // The refused Continue copies nothing from the panels into the run's settings.
    EXPECT_EQ(h.state.g_MeasSettings.GetChannelMeasSetting(1).Limit_dBuV, 66) << "the run's settings stay";

    // Invalid panel entries make Continue fail before the settings are compared, so no second
    // message appears.
    h.panels.valid = false;  // a panel entry refused: nothing happens at all
    EXPECT_FALSE(h.run->Continue());
    EXPECT_EQ(h.messages.shown.size(), 1u);
}

// Data that arrive, but later and later: first the live analysis, then the
// live traces are given up, then the run is cancelled and analysed.
TEST(RunPerformanceWatch, LateDataGiveUpTheLiveAnalysisThenTheTracesThenTheRun) {
    RunHarness h(kClicks, 10, Link::Socket, Mode::ClickMode);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(3600);
    ASSERT_TRUE(h.run->Start());
    // The live analysis is on at first; the watch has not yet acted.
    ASSERT_TRUE(h.TickUntil([&] { return h.state.ElapsedSeconds >= 1; }));
    EXPECT_FALSE(h.state.g_MeasSettings.m_NoLiveAnalysis);

    // LagSlowlyTo builds up the lag step by step. Each target value (35, 65, 121) lies past one
    // stage of the watch, so each call triggers the next stage.
    h.LagSlowlyTo(35);
    EXPECT_EQ(h.run->View().performanceWarning,
              "Live Analysis canceled due to performance problems. Measurement will proceed as normal.");
    EXPECT_TRUE(h.run->View().performanceWarningVisible);
    EXPECT_TRUE(h.state.g_MeasSettings.m_NoLiveAnalysis);
    // At the first stage only the live analysis stops; every trace still updates.
    EXPECT_TRUE(h.graphs.unticked.empty());

    h.LagSlowlyTo(65);
    EXPECT_EQ(h.run->View().performanceWarning,
              "No update of traces due to performance problems. Measurement will proceed as normal.");
    // unticked collects channel numbers; a set ignores order and repeats.
    EXPECT_EQ(std::set<int32_t>(h.graphs.unticked.begin(), h.graphs.unticked.end()),
              (std::set<int32_t>{1, 2, 3, 4}))
        << "every channel's trace boxes";
    EXPECT_TRUE(h.run->View().timerEnabled);

    // The watch's switch is no change of the settings by the user.
    h.run->Stop();
    EXPECT_TRUE(h.run->Continue());
    EXPECT_TRUE(h.messages.shown.empty());
    EXPECT_TRUE(h.state.g_MeasSettings.m_NoLiveAnalysis) << "the live check has missed blocks: it stays off";
    EXPECT_FALSE(h.panels.tmp.m_NoLiveAnalysis) << "the user's choice for the next run stays";

    // At the last stage the watch cancels the run, and it ends with a full analysis of the four
    // channels.
    h.LagSlowlyTo(121);
    EXPECT_EQ(h.run->View().performanceWarning, "Measurement canceled due to performance problems!");
    ExpectAnalysed(h, 4);
}

// Delivery stops at 4 s of the scenario while the receiver still answers:
// that is no performance problem, and it is said as what it is.
TEST(RunReceiverFaults, AReceiverThatFallsSilentIsNamedAndEndsWithWhatArrived) {
    RunHarness h("run_stall.json", 10, Link::Socket, Mode::ClickMode);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(3600);
    ASSERT_TRUE(h.run->Start());
    ASSERT_TRUE(h.TickUntil([&] { return h.state.ElapsedSeconds >= 3; }));
    // The scenario runs ten times faster than real time, so 300 ms real time is 3 s of scenario.
    // The three ticks then take in whatever arrived before delivery stopped, so delivered covers
    // everything sent.
    QThread::msleep(300);  // 3 s more at ten times real time: the pause has begun
    for (int i = 0; i < 3; ++i)
        h.run->Tick();
    const int64_t delivered = h.Samples();

    // 35 s without data raises a warning naming the resource, but the live analysis, the traces
    // and the timer all stay on.
    h.clock.Advance(35000);
    h.run->Tick();
    const QString silent = h.run->View().performanceWarning;
    EXPECT_TRUE(silent.startsWith("No data from the receiver at " + h.sim.SocketResource()))
        << silent.toStdString();
    EXPECT_FALSE(silent.contains("performance")) << "nothing arrives late: nothing arrives";
    EXPECT_FALSE(h.state.g_MeasSettings.m_NoLiveAnalysis);
    EXPECT_TRUE(h.graphs.unticked.empty());
    EXPECT_TRUE(h.run->View().timerEnabled);

    // The scripted Yes answers the question whether to analyse what was measured.
    h.messages.answers = {kResultYes};  // analyse what was measured
    // After 125 s without data in all, the receiver counts as lost and the run ends.
    h.clock.Advance(90000);
    h.run->Tick();
    ASSERT_EQ(h.messages.shown.size(), 1u);
    EXPECT_EQ(h.messages.shown[0].title, "Receiver lost");
    EXPECT_NE(h.messages.shown[0].text.find("has sent no data for"), std::string::npos)
        << h.messages.shown[0].text;
    EXPECT_FALSE(h.run->View().timerEnabled);
    EXPECT_EQ(h.run->View().state, RunState::Idle) << "analysed";
    // At least everything counted before the silence is still held after the analysis.
    EXPECT_GE(h.Samples(), delivered) << "what arrived is kept";
    const cTestResults& t = h.state.g_ResultBuffer[1]->m_TestResults;
    EXPECT_TRUE(t.IsReportable());
    // The notes compare the data measured with the 3600 s requested, written as 1:00:00.
    EXPECT_NE(t.QualifierNotes().join(QLatin1Char('\n')).indexOf("of the requested 1:00:00"), -1)
        << t.QualifierNotes().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(t.QualifierNotes().join(QLatin1Char('\n')).indexOf("has sent no data"), -1);
    // The grid's note for channel 1 marks the run as short.
    EXPECT_EQ(h.grid.notes[1].first, "Short run");
}

// The temporary folder fills up during a run: the first tick after the
// failed write stops the acquisition and the receiver, says where and why,
// keeps every sample measured up to the failed write (those the file did not
// take as well) and analyses them as cut short there. The receiver is not lost.
TEST(RunReceiverFaults, ASampleFileWriteFaultStopsTheRunAndKeepsWhatWasWritten) {
    RunHarness h(kClicks, 20);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(600);
    ASSERT_TRUE(h.run->Start());
    h.messages.answers = {kResultYes};
    {
        // The limit holds only inside this block, so the analysis and the file checks below run
        // without it.
        FileSizeLimit full(100000);  // the second write of each trace fails
        ASSERT_TRUE(h.TickUntil([&] { return !h.run->View().timerEnabled; }, 15000));
    }
    // The expected cause names the folder with native separators and the system's text for EFBIG,
    // the error a write past the file size limit gives.
    const QString fault = "the sample files in " + QDir::toNativeSeparators(h.dir.path()) +
                          " cannot be written: " + QString::fromLocal8Bit(std::strerror(EFBIG));
    ASSERT_EQ(h.messages.shown.size(), 1u);
    EXPECT_EQ(h.messages.shown[0].title, "Write error");
    // find returning 0 means the message text starts with the whole sentence.
    EXPECT_EQ(h.messages.shown[0].text.find(("Measurement stopped: " + fault + ".").toStdString()), 0u)
        << h.messages.shown[0].text;
    EXPECT_TRUE(h.run->View().acquisitionStoppedAfterError);
    // A write fault is not a receiver fault, so the link is not marked lost.
    EXPECT_NE(h.run->View().receiverState, ReceiverLinkState::Lost);
    EXPECT_TRUE(h.Sent("ABORt"));
    // Two writes of 64 KiB were due: the first made, the second cut short.
    const int64_t kept = 2 * static_cast<int64_t>(SampleFile::kBufferBytes) / 4;
    EXPECT_EQ(h.Samples(), kept) << "every sample up to the failed write, none after";
    // 100000 bytes: the whole first buffer of 65536 and the first 34464 bytes of the second.
    EXPECT_EQ(QFileInfo(h.state.g_ResultBuffer[1]->PKFilePath()).size(), 100000);
    // Elapsed seconds follow the kept samples times the sample period, truncated toward zero.
    EXPECT_EQ(h.state.ElapsedSeconds, static_cast<int32_t>(static_cast<double>(kept) *
                                                           h.state.g_MeasSettings.ExactMeasTime_us() / 1e6));
    const cTestResults& t = h.state.g_ResultBuffer[1]->m_TestResults;
    EXPECT_TRUE(t.IsReportable());
    EXPECT_NE(t.QualifierNotes().join(QLatin1Char('\n')).indexOf(fault), -1)
        << t.QualifierNotes().join(QLatin1Char('\n')).toStdString();
}

// The connection goes at 3 s of the scenario: the first tick that meets the
// dead link stops the acquisition, names the resource and the VISA status,
// keeps every sample and offers the analysis; the next Start opens the
// session anew and measures again.
TEST(RunReceiverFaults, ALostReceiverStopsAtOnceAndTheNextStartReconnects) {
    RunHarness h("run_drop.json", 10);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(600);
    ASSERT_TRUE(h.run->Start());
    // Records each change of the receiver state, dropping repeats, so the last entry shows the
    // final state reported to the view.
    std::vector<ReceiverLinkState> states;
    h.onViewChanged = [&](const RunView& v) {
        if (states.empty() || states.back() != v.receiverState) states.push_back(v.receiverState);
    };
    ASSERT_TRUE(h.TickUntil([&] { return h.state.ElapsedSeconds >= 2; }));
    // Half a second of real time takes the scenario past its drop at 3 s.
    QThread::msleep(500);  // past the drop
    h.messages.answers = {kResultYes};
    ASSERT_TRUE(h.TickUntil([&] { return !h.run->View().timerEnabled; }, 15000));
    const int64_t kept = h.Samples();
    // Every sample that arrived before the drop must be kept and counted.
    EXPECT_GE(kept, 4000) << "at least 2 s arrived";

    ASSERT_EQ(h.messages.shown.size(), 1u);
    const std::string& text = h.messages.shown[0].text;
    EXPECT_NE(text.find(h.sim.SocketResource().toStdString()), std::string::npos) << text;
    // The message carries the VISA status name of the failed call.
    EXPECT_NE(text.find("VI_ERROR_"), std::string::npos) << text;
    EXPECT_NE(text.find("Analyse what was measured?"), std::string::npos) << text;
    EXPECT_FALSE(h.run->View().performanceWarningVisible) << "no word of performance problems";
    EXPECT_TRUE(h.run->View().acquisitionStoppedAfterError);
    EXPECT_EQ(h.run->View().receiverState, ReceiverLinkState::Lost);
    EXPECT_EQ(states.back(), ReceiverLinkState::Lost);
    EXPECT_EQ(h.Samples(), kept);
    const cTestResults& t = h.state.g_ResultBuffer[1]->m_TestResults;
    EXPECT_TRUE(t.IsReportable()) << "what was measured is analysed";
    // The samples kept before the drop hold exactly one click.
    EXPECT_EQ(t.m_lng_Clicks10ms, 1);
    // A duration of 600 s is written as 0:10:00 in the notes.
    EXPECT_NE(t.QualifierNotes().join(QLatin1Char('\n')).indexOf("of the requested 0:10:00"), -1)
        << t.QualifierNotes().join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(t.QualifierNotes().join(QLatin1Char('\n')).indexOf("was lost"), -1);

    // The simulator took new connections all along: Start reconnects.
    ASSERT_TRUE(h.run->Start()) << h.messages.shown.back().text;
    EXPECT_EQ(h.run->View().receiverState, ReceiverLinkState::Measuring);
    ASSERT_TRUE(h.TickUntil([&] { return h.Samples() > 0; }));
    h.run->Stop();
    // Stop leaves the session open, so the link returns to Connected, not Measuring.
    EXPECT_EQ(h.run->View().receiverState, ReceiverLinkState::Connected);
}

// A set-up command the receiver refuses stops the start with the receiver's
// own words; nothing runs, no verdict follows.
TEST(RunReceiverFaults, ARefusedSetUpCommandStopsTheStart) {
    // The extra arguments make the simulator refuse the INITiate2 command.
    RunHarness h(kClicks, 10, Link::Socket, Mode::TimeDomain, {"--refuse", "INITiate2"});
    ASSERT_TRUE(h.Connected());
    h.SetDuration(60);
    EXPECT_FALSE(h.run->Start());
    ASSERT_EQ(h.messages.shown.size(), 1u);
    EXPECT_EQ(h.messages.shown[0].title, "Measurement not started");
    EXPECT_NE(h.messages.shown[0].text.find("refused the set-up"), std::string::npos);
    // The receiver's own error text, as the simulator reports it, is passed into the message.
    EXPECT_NE(h.messages.shown[0].text.find("Execution error;INITiate2"), std::string::npos)
        << h.messages.shown[0].text;
    EXPECT_FALSE(h.run->View().timerEnabled);
    EXPECT_FALSE(h.run->View().measuring);
    // A refused start leaves no run behind, so Continue stays disabled.
    EXPECT_FALSE(h.run->View().continueEnabled) << "there is no run to continue";
    EXPECT_FALSE(h.state.MeasurementRunning);
}

// A limit below 25 dBuV in the time-domain set-up: the automatic attenuation
// L - 25 stops at 0 dB, which the receiver takes, and the run measures.
TEST(RunReceiverFaults, ALowLimitSendsNoNegativeAttenuation) {
    RunHarness h(kClicks, 10);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(60);
    // 20 - 25 would be -5 dB; the attenuation is clamped to 0 dB.
    h.panels.tmp.GetChannelMeasSetting(1).Limit_dBuV = 20;
    ASSERT_TRUE(h.run->Start()) << (h.messages.shown.empty() ? "" : h.messages.shown[0].text);
    // The sent text has two spaces before the value, exactly as the run builds it.
    EXPECT_TRUE(h.Sent("INPut:ATTenuation  0"));
    ASSERT_TRUE(h.TickUntil([&] { return h.Samples() > 0; }));
    h.run->Stop();
    // On failure, the first problem the simulator reported is printed.
    EXPECT_TRUE(h.sim.Problems().empty()) << h.sim.Problems()[0];
}

// Start Analysis with nothing measured, and a run too short for a verdict:
// "No data", no report, nothing to save.
TEST(RunNoData, NothingMeasuredGivesNoVerdict) {
    RunHarness h(kClicks, 10);
    ASSERT_TRUE(h.Connected());
    // Without a Start there are no samples, so the analysis yields "No data" rather than a
    // verdict.
    h.run->StartAnalysis();
    const cTestResults& t = h.state.g_ResultBuffer[1]->m_TestResults;
    EXPECT_EQ(t.m_eTestStatus, kStatusNoData);
    EXPECT_EQ(t.GetStatusString(), "No data");
    EXPECT_FALSE(t.IsReportable());
    EXPECT_FALSE(h.run->View().reportEnabled);
    EXPECT_FALSE(h.run->View().continueEnabled) << "no run of this session to continue";
    EXPECT_EQ(h.grid.notes[1].first, "No data");
    EXPECT_NE(t.m_strDataWarning.indexOf("no samples were measured"), -1);
}

// After Stop the grid holds the live check's figures; they are provisional
// and no report may be made of them until a final analysis.
TEST(RunNoData, LiveFiguresAfterStopAreNotReported) {
    RunHarness h(kClicks, 10, Link::Socket, Mode::ClickMode);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(600);
    ASSERT_TRUE(h.run->Start());
    ASSERT_TRUE(h.TickUntil([&] { return h.state.ElapsedSeconds >= 3; }));
    h.run->Stop();
    // After Stop every channel shows only live figures, and none of them may be reported.
    for (int32_t c = 1; c <= 4; ++c)
        EXPECT_FALSE(h.state.g_ResultBuffer[static_cast<size_t>(c)]->m_TestResults.IsReportable()) << c;
    EXPECT_FALSE(h.run->View().reportEnabled);
    h.run->StartAnalysis();
    // The final analysis makes the same data reportable and notes that the run was stopped before
    // its end.
    EXPECT_TRUE(h.run->View().reportEnabled);
    EXPECT_TRUE(h.state.g_ResultBuffer[1]->m_TestResults.IsReportable());
    EXPECT_NE(h.state.g_ResultBuffer[1]
                  ->m_TestResults.QualifierNotes()
                  .join(QLatin1Char('\n'))
                  .indexOf("stopped before the end"),
              -1);
}

TEST(RunTick, ATickDuringATickIsDropped) {
    RunHarness h(kClicks, 10);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(600);
    ASSERT_TRUE(h.run->Start());
    // Counts calls of onEvents; only the first one re-enters Tick, which keeps the nested tick
    // from recursing without end.
    int nested = 0;
    int64_t samplesBefore = -1, samplesAfterNested = -1;
    h.onEvents = [&] {
        // The fetch lets events run; a timer event among them finds the run busy.
        if (nested++ > 0) return;
        samplesBefore = h.Samples();
        h.run->Tick();
        samplesAfterNested = h.Samples();
    };
    h.run->Tick();
    EXPECT_GE(nested, 1);
    // Exactly one busy line: the nested tick was dropped once and logged.
    EXPECT_EQ(h.state.DebugOutput.Text(), "Read data already in progress\r\n");
    // The dropped tick fetched nothing while the outer tick was still reading.
    EXPECT_EQ(samplesAfterNested, samplesBefore) << "the dropped tick fetched nothing";
    h.onEvents = nullptr;
    // A normal tick after the outer one finished adds no busy line, so the flag was cleared when
    // the outer tick returned.
    h.run->Tick();
    EXPECT_EQ(h.state.DebugOutput.Text(), "Read data already in progress\r\n") << "the busy flag was cleared";
    h.run->Stop();
}

TEST(RunTick, AnErrorInATickStopsTheTicksAndSaysSo) {
    RunHarness h(kClicks, 10);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(600);
    ASSERT_TRUE(h.run->Start());
    ASSERT_TRUE(h.TickUntil([&] { return h.Samples() > 0; }));
    const int64_t kept = h.Samples();
    h.reports.clear();
    // The error is thrown from inside the tick's event processing; the tick must catch it and
    // report it.
    h.onEvents = [] { throw AppError(11, QStringLiteral("Division by zero")); };
    h.run->Tick();
    h.onEvents = nullptr;
    ASSERT_EQ(h.reports.size(), 1u);
    EXPECT_EQ(h.reports[0].text, "Division by zero");
    // The error is reported once, with style 1 and the title ERROR.
    EXPECT_EQ(h.reports[0].style, 1);
    EXPECT_EQ(h.reports[0].title, "ERROR");
    EXPECT_FALSE(h.run->View().timerEnabled);
    EXPECT_TRUE(h.run->View().acquisitionStoppedAfterError);
    EXPECT_EQ(h.run->View().acquisitionError, "Division by zero");
    // The tick error stops the timer, but the run stays in the measuring state until Stop is
    // pressed.
    EXPECT_TRUE(h.run->View().measuring) << "running until the user presses Stop";
    EXPECT_EQ(h.Samples(), kept);

    h.run->Stop();
    EXPECT_EQ(h.run->View().state, RunState::Stopped);
    // Continue restarts the acquisition and clears the error flag.
    ASSERT_TRUE(h.run->Continue());
    EXPECT_FALSE(h.run->View().acquisitionStoppedAfterError);
    h.run->Stop();
}

// Entries of the panels that the start refuses, each with its message; the
// receiver is not set up.
TEST(RunStart, EntriesAreCheckedBeforeTheReceiverIsSetUp) {
    // Each row sets one panel entry; message and title are the refusal expected, or null when the
    // start must go through.
    const struct {
        const char* name;
        std::function<void(RunHarness&)> enter;
        const char* message;  // nullptr: the run starts
        const char* title;
    } cases[] = {
        {"frequency with a letter", [](RunHarness& h) { h.panels.frequency = "15O"; },
         "Please enter the frequency in the correct form", "Error in frequency declaration"},
        {"attenuation 16 (second digit above 5)", [](RunHarness& h) { h.panels.attenuation = "16"; },
         "Please enter the level of the HF Attenuation in a correct form (e.g. 20) from 0 to 75",
         "Error in HF attenuation declaration"},
        {"attenuation 5 (one character)", [](RunHarness& h) { h.panels.attenuation = "5"; },
         "Please enter the level of the HF Attenuation in a correct form (e.g. 20) from 0 to 75",
         "Error in HF attenuation declaration"},
        {"attenuation 75", [](RunHarness& h) { h.panels.attenuation = "75"; }, nullptr, nullptr},
        {"factor f 0.50",
         [](RunHarness& h) {
             // Factor f is only entered together with N_Type 2; 0.50 is refused and 0.5 accepted,
             // so the exact written form counts.
             h.panels.tmp.N_Type = 2;
             h.panels.factor = "0.50";
         },
         "Please enter factor f in a correct form (e.g. 0.5)", "Error in factor f declaration"},
        {"factor f 0.5",
         [](RunHarness& h) {
             h.panels.tmp.N_Type = 2;
             h.panels.factor = "0.5";
         },
         nullptr, nullptr},
        {"frequency 0", [](RunHarness& h) { h.panels.frequency = "0"; },
         "Invalid value for frequency!\r\nValid values: 9 - 3000000 (whole kHz)", "Error"},
        {"correction 500", [](RunHarness& h) { h.panels.correction = "500"; },
         "Invalid value for Correction!\r\nValid values: -50 - +50", "Error"},
        {"duration with a two-digit hour", [](RunHarness& h) { h.panels.duration = "10:00:00"; },
         "Invalid entry for meas duration!\r\nMaximum meas duration: 4:00:00", "Error in time declaration"},
        {"minutes typed with one digit", [](RunHarness& h) { h.panels.duration = "0:1:00"; }, nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunHarness h(kClicks, 10);
        ASSERT_TRUE(h.Connected());
        h.SetDuration(60);
        c.enter(h);
        // The command log size before Start; after a refusal it must be unchanged, proving nothing
        // reached the receiver.
        const size_t commands = h.SettledLogSize();
        const bool started = h.run->Start();
        EXPECT_EQ(started, c.message == nullptr);
        if (c.message == nullptr) {
            EXPECT_TRUE(h.messages.shown.empty());
            // A started run is stopped, so the harness ends without a running measurement.
            h.run->Stop();
            continue;
        }
        ASSERT_EQ(h.messages.shown.size(), 1u);
        EXPECT_EQ(h.messages.shown[0].text, c.message);
        EXPECT_EQ(h.messages.shown[0].title, c.title);
        EXPECT_EQ(h.run->View().state, RunState::Idle);
        EXPECT_FALSE(h.run->View().measuring);
        EXPECT_FALSE(h.state.MeasurementRunning) << "a refused start leaves nothing running";
        EXPECT_EQ(h.SettledLogSize(), commands) << "nothing was sent to the receiver";
    }
}

TEST(RunStart, TooLittleDiskSpaceIsRefused) {
    RunHarness h(kClicks, 10);
    ASSERT_TRUE(h.Connected());
    // 7200 s needs 115200000 bytes, which is 115200000 / 1048576 = 109.86 MB, shown as 109.9. One
    // byte less free also rounds to 109.9, yet the start is refused.
    h.SetDuration(7200);  // 115200000 bytes
    h.freeSpace = 115199999;
    EXPECT_FALSE(h.run->Start());
    ASSERT_EQ(h.messages.shown.size(), 1u);
    EXPECT_EQ(h.messages.shown[0].text,
              "Not enough disc space for measurement.\r\n109.9 MB needed,\r\n109.9 MB free!");
    EXPECT_EQ(h.messages.shown[0].title, "Low disc space");
    EXPECT_EQ(h.messages.shown[0].style, kMsgExclamation);
    // Free space is asked for the file system of the temporary folder, where the sample files go.
    EXPECT_EQ(h.askedFolder, h.state.TempFolder) << "the file system of the temporary folder";
    EXPECT_FALSE(h.state.MeasurementRunning);
    // The refusal comes before any set-up, so no ABORt is sent.
    EXPECT_FALSE(h.Sent("ABORt", 200));

    // Four hours in the user's number format, with nothing known about the space.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    h.messages.shown.clear();
    h.SetDuration(14400);
    h.freeSpace.reset();
    EXPECT_FALSE(h.run->Start());
    // The C locale is restored before the assertions, so a failing ASSERT cannot leave German
    // formatting set for later tests.
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(h.messages.shown.size(), 1u);
    EXPECT_EQ(h.messages.shown[0].text,
              "Not enough disc space for measurement.\r\n219,7 MB needed,\r\n0,0 MB free!");

    h.messages.shown.clear();
    // Exactly the bytes needed is enough: only a need larger than the free space is refused.
    h.freeSpace = 115200000;
    h.SetDuration(7200);
    EXPECT_TRUE(h.run->Start()) << "exactly enough";
    h.run->Stop();
}

TEST(RunStart, OldResultsAreOnlyLostWhenTheUserSaysSo) {
    RunHarness h(kClicks, 20);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(70);
    ASSERT_TRUE(h.run->Start());
    // 70 s of data gives more than 120000 values; the assert below checks that the old results are
    // large enough to matter.
    ASSERT_TRUE(h.TickToEnd());  // 70 s: more than 120000 values
    const int64_t kept = h.Samples();
    ASSERT_GT(kept, 120000);
    h.messages.shown.clear();

    // The scripted user answers OK: anything but Yes keeps the results.
    EXPECT_FALSE(h.run->Start());
    ASSERT_EQ(h.messages.shown.size(), 1u);
    EXPECT_EQ(h.messages.shown[0].text, "Old measurement results will be lost.\r\nStart new measurement?");
    EXPECT_EQ(h.messages.shown[0].title, "Warning!");
    EXPECT_EQ(h.Samples(), kept);
    EXPECT_TRUE(h.state.g_ResultBuffer[1]->m_TestResults.m_blnValid);
}

// Every start check runs before a result buffer is touched: a measurement
// that ended, or a loaded one with its own sample period, survives a refusal.
TEST(RunStart, ARefusedStartKeepsTheMeasurementHeld) {
    RunHarness h(kClicks, 20);
    ASSERT_TRUE(h.Connected());
    h.SetDuration(10);
    ASSERT_TRUE(h.run->Start());
    ASSERT_TRUE(h.TickToEnd());
    const int64_t kept = h.Samples();
    ASSERT_GT(kept, 0);
    const QString clicks = h.grid.ClicksText(1);
    // The held measurement gets its own analysis sample period of 491.699 us, and the panels are
    // copied from it so that only each refusal below differs.
    h.state.g_MeasSettings.SetAlterAnalysisMeasTime_us(491.699);
    h.state.g_MeasSettings.m_blnUseAlterAnalMeasTime = true;
    h.panels.tmp.CopyFrom(h.state.g_MeasSettings);

    const struct {
        const char* name;
        std::function<void(RunHarness&)> enter;
    } refusals[] = {
        {"attenuation", [](RunHarness& r) { r.panels.attenuation = "16"; }},
        {"frequency", [](RunHarness& r) { r.panels.frequency = "x"; }},
        {"disk space", [](RunHarness& r) { r.freeSpace = 0; }},
        {"panels", [](RunHarness& r) { r.panels.valid = false; }},
    };
    // Each row makes one start check fail; the held samples, clicks, caption and sample period
    // must all survive it.
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        c.enter(h);
        EXPECT_FALSE(h.run->Start());
        EXPECT_FALSE(h.state.MeasurementRunning);
        EXPECT_EQ(h.run->View().state, RunState::Idle);
        EXPECT_EQ(h.Samples(), kept);
        EXPECT_TRUE(h.state.g_ResultBuffer[1]->m_TestResults.m_blnValid);
        EXPECT_EQ(h.grid.ClicksText(1), clicks);
        EXPECT_EQ(h.grid.caption, "Final Analysis");
        EXPECT_DOUBLE_EQ(h.state.g_MeasSettings.ExactMeasTime_us(), 491.699) << "the held sample period";
        // Undoes this row's entry, so the next row fails only by its own check; 1 << 40 bytes is
        // ample free space.
        h.panels.attenuation.reset();
        h.panels.frequency.reset();
        h.freeSpace = int64_t{1} << 40;
        h.panels.valid = true;
    }
    h.run->StartAnalysis();
    // After every refusal the held data can still be analysed.
    EXPECT_TRUE(h.state.g_ResultBuffer[1]->m_TestResults.m_blnValid) << "the held data can still be analysed";
}

}  // namespace
}  // namespace tarvex::test
