#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "FileSizeLimit.h"
#include "MeasDataFixture.h"
#include "data/ResultBuffer.h"

namespace tarvex::test {
namespace {

using ResultBufferTest = MeasDataTest;

TEST_F(ResultBufferTest, InitCreatesEmptyFilesNamedByChannelAndTheyGoAtResetAndEnd) {
    cResultBuffer& b = Buffer(2);
    EXPECT_EQ(b.m_lngPKTraceIndex, -1);
    EXPECT_EQ(b.m_lngQPTraceIndex, -1);
    EXPECT_EQ(b.PKFileLength(), 0);
    EXPECT_EQ(b.PKFilePath(), PathIn("PKValues_2.txt"));
    EXPECT_EQ(b.QPFilePath(), PathIn("QPValues_2.txt"));
    EXPECT_TRUE(QFile::exists(b.PKFilePath()));
    EXPECT_EQ(b.ResultName(), "Channel 2 Results");

    b.AppendPK(1);
    b.ResetBuffer();
    EXPECT_EQ(b.PKFileLength(), 0);
    EXPECT_TRUE(QFile::exists(b.PKFilePath()));  // reopened empty

    cResultBuffer negative(*state);
    negative.InitBuffer(-1, 150);
    EXPECT_EQ(negative.PKFilePath(), PathIn("PKValues.txt"));

    state.reset();  // program end
    EXPECT_EQ(QDir(env.Path()).entryList({"PKValues*", "QPValues*"}, QDir::Files).size(), 2)
        << "only the two of the local buffer remain";
}

TEST_F(ResultBufferTest, DisplayTraceKeepsMaxAndMinPerPoint) {
    // 1 s at 500 us on a 600-pixel picture: 3 samples per point.
    state->g_MeasSettings.Duration_h = state->g_MeasSettings.Duration_m = 0;
    state->g_MeasSettings.Duration_s = 1;
    state->GraphPictureWidth = 600;
    cResultBuffer& b = Buffer();
    b.InitBuffer(1, 150);
    ASSERT_EQ(b.Decimation(), 3);
    for (float v : {1.0f, 5.0f, 2.0f, 7.0f})
        b.AppendPK(v);
    EXPECT_EQ(b.m_lngPKTraceIndex, 1);
    EXPECT_EQ(b.GetPKTrace(0, 0), 5);
    EXPECT_EQ(b.GetPKTrace(0, 1), 1);
    EXPECT_EQ(b.GetPKTrace(1, 0), 7);
    EXPECT_EQ(b.GetPKTrace(1, 1), 7);
    EXPECT_TRUE(b.m_blnNewPK);

    // QP flags only a new display point.
    std::vector<bool> newPoint;
    for (float v : {3.0f, 4.0f, 2.0f, 9.0f}) {
        b.m_blnNewQP = false;
        b.AppendQP(v);
        newPoint.push_back(b.m_blnNewQP);
    }
    EXPECT_EQ(newPoint, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(b.GetQPTrace(0, 0), 4);
    EXPECT_EQ(b.GetQPTrace(0, 1), 2);
    // Outside the trace: 0.
    EXPECT_EQ(b.GetQPTrace(-1, 0), 0);
    EXPECT_EQ(b.GetPKTrace(10001, 0), 0);
    EXPECT_EQ(b.GetPKTrace(0, 2), 0);
}

TEST_F(ResultBufferTest, DecimationNeverZeroAndTheLastPointAbsorbsTheOverflow) {
    state->g_MeasSettings.Duration_h = state->g_MeasSettings.Duration_m = state->g_MeasSettings.Duration_s =
        0;
    cResultBuffer& b = Buffer();
    b.InitBuffer(1, 150);
    EXPECT_EQ(b.Decimation(), 1);
    for (int i = 0; i < cResultBuffer::kTracePoints + 5; ++i)
        b.AppendPK(static_cast<float>(i % 100));
    b.AppendPK(-50);
    b.AppendPK(500);
    EXPECT_EQ(b.m_lngPKTraceIndex, cResultBuffer::kTracePoints - 1);
    EXPECT_EQ(b.GetPKTrace(10000, 0), 500);
    EXPECT_EQ(b.GetPKTrace(10000, 1), -50);
    EXPECT_EQ(b.PKFileLength(), (cResultBuffer::kTracePoints + 7) * 4);
}

TEST_F(ResultBufferTest, ReadingSeekingAndTheEndState) {
    cResultBuffer& b = Buffer();
    for (float v : {1.5f, -2.25f, 3.0f})
        b.AppendPK(v);
    b.SeekPK(1);
    EXPECT_EQ(b.ReadPK(), 1.5f);
    EXPECT_EQ(b.ReadPK(), -2.25f);
    EXPECT_EQ(b.ReadPK(), 3.0f);
    EXPECT_FALSE(b.EndOfPK());
    EXPECT_EQ(b.ReadPK(), 0.0f);
    EXPECT_TRUE(b.EndOfPK());

    b.SeekPK(5);  // sample 2
    EXPECT_FALSE(b.EndOfPK());
    EXPECT_EQ(b.ReadPK(), -2.25f);

    // The report reader publishes value and 1-based sample number.
    b.SeekPK(1);
    std::vector<std::pair<float, int32_t>> seen;
    while (!b.ReadNextPKForReport())
        seen.emplace_back(b.ReportValue(), b.ReportSampleNumber());
    ASSERT_EQ(seen.size(), 4u);  // the read that hits the end still reports
    EXPECT_EQ(seen[0], std::make_pair(1.5f, 1));
    EXPECT_EQ(seen[2], std::make_pair(3.0f, 3));

    // Appends go to the end whatever the read position; reads see them.
    b.SeekPK(1);
    b.ReadPK();
    b.AppendPK(4.0f);
    EXPECT_EQ(b.ReadPK(), -2.25f);
    EXPECT_EQ(b.PKFileLength(), 16);

    // Fast paths see every sample, pending writes included.
    const SampleView view = b.MapPK();
    EXPECT_EQ(std::vector<float>(view.begin(), view.end()), (std::vector<float>{1.5f, -2.25f, 3.0f, 4.0f}));
    std::array<float, 8> block{};
    EXPECT_EQ(b.ReadPKBlock(2, block.data(), 8), 2);
    EXPECT_EQ(block[0], 3.0f);
    EXPECT_EQ(block[1], 4.0f);
    EXPECT_EQ(b.ReadPKBlock(4, block.data(), 8), 0);
    EXPECT_EQ(b.ReadPK(), 3.0f) << "the fast paths leave the read position";

    // The file itself is flat little-endian float32.
    const QByteArray raw = ReadAll(b.PKFilePath());
    ASSERT_EQ(raw.size(), 16);
    EXPECT_EQ(raw.left(4), QByteArray("\x00\x00\xC0\x3F", 4));  // 1.5f
}

TEST_F(ResultBufferTest, DisturbanceListStoresAndClampsAtCapacity) {
    cResultBuffer& b = Buffer();
    b.AddClick(1, 400, 12, 100, 0);
    b.AddClick(2, 401, 30, 50, 2);
    EXPECT_EQ(b.intClickPosCnt(), 2);
    EXPECT_EQ(b.lngClickPos(0), 10);
    EXPECT_EQ(b.lngClickPos(1), 401);
    EXPECT_EQ(b.UsedRule(1), 2);
    EXPECT_EQ(b.lngClickPos(-1), 0);
    EXPECT_EQ(b.lngClickPos(10001), 0);

    b.SetintClickPosCnt(40000);
    EXPECT_EQ(b.intClickPosCnt(), 2);
    b.SetintClickPosCnt(-1);
    EXPECT_EQ(b.intClickPosCnt(), 2);
    b.SetlngClickPos(10001, 5);  // ignored, nothing overrun

    for (int i = 0; i < cResultBuffer::kMaxClicks + 3; ++i)
        b.AddClick(0, 1000 + i, 1, 1, 0);
    EXPECT_EQ(b.intClickPosCnt(), cResultBuffer::kMaxClicks);
    EXPECT_EQ(b.ClicksNotStored(), 5);
    EXPECT_EQ(b.lngClickPos(10000), 1000 + 9998);
}

TEST_F(ResultBufferTest, LongestClickAndShortestSeparationScanToTheFirstZero) {
    cResultBuffer& b = Buffer();
    EXPECT_EQ(b.GetLongestDurationOfClick(), 0);
    EXPECT_EQ(b.GetShortestDurationOfSeparation(), 0);
    const std::array<std::pair<float, float>, 5> list = {{{5, 300}, {9, 40}, {9, 40}, {2, 700}, {1, 0}}};
    for (const auto& [d, s] : list)
        b.AddClick(0, 1000, d, s, 0);
    EXPECT_EQ(b.GetLongestDurationOfClick(), 1);        // ties keep the earlier
    EXPECT_EQ(b.GetShortestDurationOfSeparation(), 1);  // the last (0) never counts
    b.SetDurationOfClick(2, 0);
    b.SetDurationOfClick(3, 99);
    EXPECT_EQ(b.GetLongestDurationOfClick(), 1) << "the scan stops at the first zero";
}

TEST_F(ResultBufferTest, AShorterListStoredOverALongerOneIgnoresTheOldEntries) {
    cResultBuffer& b = Buffer();
    b.AddClick(0, 1000, 5, 300, 0);
    b.AddClick(3, 2000, 300, 50, 0);
    b.AddClick(0, 3000, 5, 0, 0);
    EXPECT_EQ(b.GetLongestDurationOfClick(), 1);
    // A new analysis finds fewer disturbances: one 10 ms click.
    b.SetintClickPosCnt(0);
    b.AddClick(1, 1000, 10, 0, 0);
    EXPECT_EQ(b.GetLongestDurationOfClick(), 0) << "the 300 ms click of the old list is gone";
    EXPECT_EQ(b.GetShortestDurationOfSeparation(), 0);
}

// Shaped like the evaluation's record: only the fields the buffer reads.
struct Rec {
    float sngDuration = 0, sngSeparation = 0;
    int32_t lngStartPos = 0, lngGroupCount = 0;
    bool blnRule600 = false, blnFridgePair = false;
};

TEST_F(ResultBufferTest, StoreClickListTypesRulesAndSixHundredMsGroups) {
    cResultBuffer& b = Buffer();
    std::vector<Rec> recs = {
        {50, 10, 1000, 2, true, false},  // a group with 2 further records
        {5, 5, 1100},
        {5, 5, 1200},  // skipped as members of the group
        {9.99f, 1, 2000},
        {10, 1, 3000},
        {20, 1, 4000},
        {20.01f, 1, 5000},
        {199.9f, 1, 6000},
        {200, 0, 7000, 0, true, true},  // fridge wins over the 600 ms flag
        {},                             // the empty last record
    };
    b.StoreClickList(recs);
    ASSERT_EQ(b.intClickPosCnt(), 7);
    const std::array<int, 7> types = {2, 0, 1, 1, 2, 2, 2};
    const std::array<int, 7> rules = {2, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(b.bytClickType(i), types[i]) << i;
        EXPECT_EQ(b.UsedRule(i), rules[i]) << i;
    }
    EXPECT_EQ(b.lngClickPos(1), 2000);
    EXPECT_EQ(b.DurationOfClick(0), 50);

    b.StoreClickList(std::vector<Rec>{{}});
    EXPECT_EQ(b.intClickPosCnt(), 0) << "an empty list is one empty record";
}

struct Counts {
    int32_t Clicks10ms = 3, Clicks10_20ms = 2, Clicks20ms = 1, ContDist = 4;
};

TEST_F(ResultBufferTest, StoreTestResultsCopiesTheOutcomeAndTheSettings) {
    cResultBuffer& b = Buffer(2);
    state->g_MeasSettings.Correction = 1.5;
    state->g_MeasSettings.GetChannelMeasSetting(2).Limit_dBuV = 61;
    state->ElapsedSeconds = 3725;
    b.AddClick(0, 1000, 4, 30, 0);
    b.AddClick(0, 2000, 8, 20, 0);
    b.AddClick(0, 3000, 6, 0, 0);
    std::array<bool, 46> route{};
    route[0] = route[44] = route[45] = true;
    const std::array<double, 4> rates = {1.25, 0, 2.5, 3.75};

    b.StoreTestResults(Counts{}, 2.5f, 55.5f, 12.5f, 7, true, 3, true, false, kStatusFailed, route, rates);
    const cTestResults& r = b.m_TestResults;
    EXPECT_TRUE(r.m_blnValid);
    EXPECT_EQ(r.m_lng_Clicks10ms, 3);
    EXPECT_EQ(r.m_lng_ContDist, 4);
    EXPECT_EQ(r.m_dbl_Lq, 55.5);
    EXPECT_EQ(r.m_lngDurationInSec, 3725);
    EXPECT_EQ(r.m_dblCorrection, 1.5);
    EXPECT_EQ(r.m_ChannelMeasSettings.Limit_dBuV, 61);
    EXPECT_TRUE(r.m_blnRule600Used);
    EXPECT_EQ(r.m_lngNumFridgeRules, 3);
    EXPECT_EQ(r.GetStatusString(), "FAILED");
    EXPECT_TRUE(r.GetEvalRoute()[0]);
    EXPECT_TRUE(r.GetEvalRoute()[44]);
    EXPECT_EQ(r.GetClickrateFD()[3], 3.75);

    // Repetitive igniters: longest click and shortest separation instead.
    b.m_TestResults.initialize(2);
    state->g_MeasSettings.m_blnRepetitiveIgniters = true;
    b.StoreTestResults(Counts{}, 0, 0, 0, 0, true, 3, false, false, kStatusPassed, route, rates);
    EXPECT_EQ(r.m_dblLongestDurationOfClick, 8);
    EXPECT_EQ(r.m_dblShortestDurationOfSeparation, 20);
    EXPECT_FALSE(r.m_blnRule600Used);
    EXPECT_EQ(r.m_lngNumFridgeRules, 0);
}

// The stored list and the display decimation are read back by older
// programs and by the reports: their boundaries are fixed values.
TEST_F(ResultBufferTest, BoundariesThatStoredFilesAndReportsDependOn) {
    cResultBuffer& b = Buffer();
    const struct {
        Rec rec;
        int type, rule;
    } cases[] = {
        {{std::nextafter(10.0f, 0.0f), 1, 1000}, 0, 0},
        {{10, 1, 1000}, 1, 0},
        {{20, 1, 1000}, 1, 0},
        {{std::nextafter(20.0f, 21.0f), 1, 1000}, 2, 0},
        {{std::nextafter(200.0f, 0.0f), 1, 1000}, 2, 0},
        {{200, 1, 1000}, 3, 0},
        {{5, 1, 1000, 0, false, true}, 0, 1},   // fridge pair: type from the duration
        {{5, 1, 1000, 0, true, false}, 2, 2},   // 600 ms group: type 2 whatever the duration
        {{500, 1, 1000, 0, true, true}, 2, 1},  // both: the fridge code wins, the group's type stays
    };
    for (const auto& c : cases) {
        b.StoreClickList(std::vector<Rec>{c.rec, {}});
        ASSERT_EQ(b.intClickPosCnt(), 1);
        EXPECT_EQ(b.bytClickType(0), c.type) << c.rec.sngDuration;
        EXPECT_EQ(b.UsedRule(0), c.rule) << c.rec.sngDuration;
    }

    // Samples per display point come from the nominal 500 us, never from the
    // exact period of the click mode or of a loaded file.
    const struct {
        int h, m, s;
        int32_t decimation;
    } durations[] = {{2, 0, 0, 24283}, {0, 2, 0, 404}, {4, 0, 0, 48566}};
    cMeasSettings& s = state->g_MeasSettings;
    s.MCM = true;
    s.SetExactMeasTime_us(491.699);
    s.SetAlterAnalysisMeasTime_us(400);
    s.m_blnUseAlterAnalMeasTime = true;
    for (const auto& d : durations) {
        s.Duration_h = d.h, s.Duration_m = d.m, s.Duration_s = d.s;
        b.InitBuffer(1, 150);
        EXPECT_EQ(b.Decimation(), d.decimation) << d.h << ":" << d.m;
    }
}

// A full disk in the middle of a trace: every sample appended before the
// failed write stays (the file keeps the whole ones it took, the rest is
// held), none after it (a gap would shift every later sample in time, even
// once there is room again), and the fault says where and why.
TEST_F(ResultBufferTest, AWriteFaultKeepsTheSamplesBeforeItAndNothingAfter) {
    cResultBuffer& b = Buffer();
    {
        // Not a whole number of samples: the cut one must not stay in the file.
        FileSizeLimit full(100002);
        for (int i = 0; i < 30000; ++i)
            b.AppendPK(static_cast<float>(i));
        EXPECT_EQ(b.FlushSamples(),
                  "the sample files in " + QDir::toNativeSeparators(env.Path()) +
                      " cannot be written: " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
    const QString fault = b.WriteFault();
    for (int i = 0; i < 10; ++i)
        b.AppendPK(-1);
    EXPECT_EQ(b.FlushSamples(), fault) << "the first fault stays";
    EXPECT_EQ(QFileInfo(b.PKFilePath()).size(), 100000);
    EXPECT_EQ(b.PKFileLength(), 120000);
    // Every way of reading gives the same 30000 samples.
    const SampleView pk = b.MapPK();
    ASSERT_EQ(pk.size(), 30000);
    for (int64_t i = 0; i < pk.size(); ++i)
        ASSERT_EQ(pk[i], static_cast<float>(i));
    std::vector<float> block(40000);
    ASSERT_EQ(b.ReadPKBlock(24990, block.data(), 40000), 5010);
    EXPECT_EQ(block[0], 24990.0f);
    EXPECT_EQ(block[5009], 29999.0f);
    b.SeekPK(4 * 29998 + 1);
    EXPECT_EQ(b.ReadPK(), 29998.0f);
    EXPECT_EQ(b.ReadPK(), 29999.0f);
    b.ReadPK();
    EXPECT_TRUE(b.EndOfPK());
    EXPECT_EQ(b.FileLength(cResultBuffer::Trace::QP), 0);
    EXPECT_TRUE(reports.empty()) << "the caller says it, once";

    // New files take samples again.
    b.ResetBuffer();
    EXPECT_TRUE(b.WriteFault().isEmpty());
    b.AppendPK(7);
    EXPECT_TRUE(b.FlushSamples().isEmpty());
    EXPECT_EQ(QFileInfo(b.PKFilePath()).size(), 4);
}

// The same in one block of samples (as a load appends them): what the failed
// write did not get into the file is held, the rest of the block dropped.
TEST_F(ResultBufferTest, AWriteFaultInsideABlockKeepsTheSamplesBeforeIt) {
    cResultBuffer& b = Buffer();
    std::vector<float> values(30000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    {
        FileSizeLimit full(50002);
        b.AppendBlock(cResultBuffer::Trace::PK, values.data(), static_cast<int64_t>(values.size()));
        EXPECT_FALSE(b.FlushSamples().isEmpty());
    }
    EXPECT_EQ(QFileInfo(b.PKFilePath()).size(), 50000);
    const SampleView pk = b.MapPK();
    ASSERT_EQ(pk.size(), 16384) << "one write of 64 KiB: 50000 bytes in the file, the rest held";
    for (int64_t i = 0; i < pk.size(); ++i)
        ASSERT_EQ(pk[i], static_cast<float>(i));
}

TEST(TestResults, InitializeResetsButKeepsClickRatesAndReadsPassed) {
    cTestResults r;
    r.SetClickrateFD(std::array<double, 4>{1, 2, 3, 4});
    r.SetEvalRoute(std::array<int16_t, 3>{-1, 0, -1});  // shorter ranges copy what they have
    r.m_eTestStatus = kStatusUndecided;
    EXPECT_EQ(r.GetStatusString(), "FAILED");
    r.m_lng_Clicks20ms = 9;
    r.m_blnValid = true;
    r.initialize(3);
    EXPECT_EQ(r.GetStatusString(), "PASSED");
    EXPECT_FALSE(r.m_blnValid);
    EXPECT_EQ(r.m_lng_Clicks20ms, 0);
    EXPECT_EQ(r.GetChannelNumber(), 3);
    EXPECT_FALSE(r.GetEvalRoute()[0]);
    EXPECT_EQ(r.GetClickrateFD()[2], 3);
}

}  // namespace
}  // namespace tarvex::test
