// What a Load brings with it besides the samples: the question when the file
// was measured at another frequency or limit than its channel, and no fact of
// the session (why a run ended early) carried over to the loaded file.
#include "MeasDataFixture.h"
#include "data/ResultBuffer.h"
#include "evaluation/ClickCheckEnd.h"

namespace tarvex::test {
namespace {

class LoadFactsTest : public MeasDataTest {
protected:
    // analyse_pass.txt is measured at 150 kHz with L 66 dBuV.
    void Load(int32_t channel) {
        tmp.CopyFrom(state->g_MeasSettings);
        messages.openPath = QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_pass.txt");
        Buffer(channel).LoadMeasurement(messages, wait, tmp);
    }
    cMeasSettings tmp;
};

TEST_F(LoadFactsTest, AFileOfAnotherFrequencyOrLimitAsksWhichToKeep) {
    struct Case {
        bool fourChannels;
        int32_t channel;
        int32_t answer;
        bool loaded;
        double frequency, limit;  // the channel's afterwards
    };
    // One channel at 500 kHz / 60 dBuV, or channel 2 of the four-channel mode (500 kHz, fixed).
    const Case cases[] = {
        {false, 1, kResultYes, true, 150, 66},     {false, 1, kResultNo, true, 500, 60},
        {false, 1, kResultCancel, false, 500, 60}, {true, 2, kResultYes, true, 500, 66},
        {true, 2, kResultNo, true, 500, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fourChannels << " " << c.answer);
        state = NewState();
        cMeasSettings& s = state->g_MeasSettings;
        s.MCM = c.fourChannels;
        s.ResizeChannels(c.fourChannels ? 4 : 1);
        if (!c.fourChannels) s.GetChannelMeasSetting(1).SetFrequency_kHz(500);
        s.GetChannelMeasSetting(c.channel).Limit_dBuV = 60;
        messages.fileSettingsAsked.clear();
        messages.fileSettingsAnswer = c.answer;
        Load(c.channel);
        ASSERT_EQ(messages.fileSettingsAsked.size(), 1u);
        const QString question = messages.fileSettingsAsked.front();
        EXPECT_TRUE(question.contains("measured at 150 kHz with L 66 dBuV")) << question.toStdString();
        EXPECT_TRUE(question.contains("is set to 500 kHz with L 60 dBuV")) << question.toStdString();
        EXPECT_EQ(Buffer(c.channel).m_ReportFacts.Loaded, c.loaded);
        const cChannelMeasSettings& ch = s.GetChannelMeasSetting(c.channel);
        EXPECT_EQ(ch.Frequency_kHz(), c.frequency);
        EXPECT_EQ(ch.Limit_dBuV, c.limit);
    }
    // The channel's own frequency and limit: nothing to ask.
    state = NewState();
    state->g_MeasSettings.MCM = false;
    state->g_MeasSettings.ResizeChannels(1);
    messages.fileSettingsAsked.clear();
    Load(1);
    EXPECT_TRUE(Buffer(1).m_ReportFacts.Loaded);
    EXPECT_TRUE(messages.fileSettingsAsked.empty());
}

// A run stopped early, then a file loaded and analysed: the file is no short
// run. Its 10 s under a minute's duration are an incomplete observation,
// which the file itself shows.
TEST_F(LoadFactsTest, AShortRunNeverOutlivesItsMeasurement) {
    cMeasSettings& s = state->g_MeasSettings;
    s.MCM = false;
    s.ResizeChannels(1);
    s.TestDurationType = true;
    s.Duration_h = 2;
    state->CutShortReason = QStringLiteral("stopped before the end");
    Load(1);
    ASSERT_TRUE(Buffer(1).m_ReportFacts.Loaded);
    EXPECT_TRUE(state->CutShortReason.isEmpty());
    AnalyseAllChannels(*state, AnalysisHooks{});
    const cTestResults& t = Buffer(1).m_TestResults;
    ASSERT_TRUE(t.IsReportable());
    EXPECT_FALSE(t.OnShortRun());
    EXPECT_TRUE(t.HasQualifier(kQualifierObservation));
    EXPECT_EQ(t.QualifiedStatusString(), "PASSED (incomplete)");
}

}  // namespace
}  // namespace tarvex::test
