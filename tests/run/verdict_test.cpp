// The verdict row of the result strip: what each state of a channel's
// results reads as, and in which colour.
#include <gtest/gtest.h>

#include "TempEnv.h"
#include "data/ResultBuffer.h"
#include "run/ResultDisplay.h"
#include "state/ProgramState.h"

using namespace tarvex;

// One result buffer is rewritten field by field for each table row, and ChannelVerdict is checked
// for the text and the colour it reports.
TEST(VerdictRow, EachStateOfTheResultsReadsAsItIs) {
    test::TempEnv env;
    cProgramState state;
    state.TempFolder = env.Path();
    state.CreateResultBuffers();
    cResultBuffer& b = *state.g_ResultBuffer[1];
    b.InitBuffer(1, 150);
    // Amber appears only where a pass carries a qualifier. Grey is used for the states that are
    // not a final verdict.
    const QColor green(0, 140, 0), red(200, 0, 0), grey(128, 128, 128), amber(180, 110, 0);
    // measuring is not stored in the buffer; it goes to ChannelVerdict as its second argument.
    // loaded switches the buffer to the report facts of a loaded file.
    struct Row {
        bool valid, final, measuring, loaded;
        QString dataWarning;
        TestStatus status;
        QString text;
        QColor colour;
    };
    // Invalid results read "-" whatever the status, and a result that is not final reads
    // "Provisional" even when it failed. Measuring reads "Live" even when final, and a loaded file
    // reads its own Result while m_blnValid is false.
    const Row rows[] = {
        {false, false, false, false, {}, kStatusPassed, "-", grey},
        {true, true, false, false, {}, kStatusPassed, "PASSED", green},
        {true, true, false, false, {}, kStatusFailed, "FAILED", red},
        {true, true, false, false, "No data: no samples", kStatusNoData, "No data", grey},
        {true, false, false, false, {}, kStatusFailed, "Provisional", grey},
        {true, true, true, false, {}, kStatusFailed, "Live", grey},
        {false, false, false, true, {}, kStatusPassed, "FAILED", red},  // the loaded file's
        // A run cut short never passes in green.
        {true, true, false, false, "measured 0:00:04 of 0:01:00", kStatusPassed, "PASSED (short run)", amber},
        {true, true, false, false, "measured 0:00:04 of 0:01:00", kStatusFailed, "FAILED (short run)", red},
    };
    // More than one qualifier: the first one's words, the rest in the notes.
    b.m_TestResults.m_blnValid = b.m_TestResults.m_blnFinal = true;
    // A final pass with two qualifiers: only the first one's short words, "above L", go into the
    // text.
    b.m_TestResults.m_eTestStatus = kStatusPassed;
    b.m_TestResults.m_strDataWarning.clear();
    b.m_ReportFacts.Loaded = false;
    b.m_TestResults.m_Qualifiers = {{kQualifierAboveLimit, "above L", "Above L at start", "a"},
                                    {kQualifierObservation, "incomplete", "Observation incomplete", "b"}};
    EXPECT_EQ(ChannelVerdict(&b, false).text, "PASSED (above L)");
    EXPECT_EQ(ChannelVerdict(&b, false).colour, amber);
    // Every row sets every field again, so nothing carries over from the previous row or from the
    // two-qualifier setup above.
    for (const Row& r : rows) {
        b.m_TestResults.m_blnValid = r.valid;
        b.m_TestResults.m_blnFinal = r.final;
        b.m_TestResults.m_eTestStatus = r.status;
        // A sentence that is no "No data" reason stands beside the verdict.
        const bool noData = r.dataWarning.startsWith(QLatin1String("No data"));
        b.m_TestResults.m_strDataWarning = noData ? r.dataWarning : QString();
        b.m_TestResults.m_Qualifiers.clear();
        if (!noData && !r.dataWarning.isEmpty())
            b.m_TestResults.m_Qualifiers.push_back(
                {kQualifierShortRun, "short run", "Short run", r.dataWarning});
        b.m_ReportFacts.Loaded = r.loaded;
        // ResultPassed stays false, so the loaded row must read FAILED in red.
        b.m_ReportFacts.Result = r.loaded ? QStringLiteral("FAILED") : QString();
        b.m_ReportFacts.ResultPassed = false;
        const VerdictCell v = ChannelVerdict(&b, r.measuring);
        EXPECT_EQ(v.text, r.text);
        // The expected text is streamed with a colour mismatch, so a failure names its row.
        EXPECT_EQ(v.colour, r.colour) << r.text.toStdString();
    }
    // A null buffer reads "-" rather than being dereferenced.
    EXPECT_EQ(ChannelVerdict(nullptr, false).text, "-");
}
