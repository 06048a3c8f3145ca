// Trace acquisition on a fake VISA session: both block layouts, corrections,
// what the result buffers, live graphs and live checks receive, and blocks
// that are bad in every way a receiver can send them.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "ScanFixture.h"
#include "receiver/ScpiCommands.h"

namespace tarvex {
namespace {

using test::ClickModePayload;
using test::Definite;
using test::TimeDomainPayload;
using V = std::vector<float>;
using Calls = std::vector<std::string>;

// The tests below use the fixture's members directly: the fake session, the program state, the
// scan under test and the recorders of calls, checks, graphs and reports.
class ScanTest : public test::ScanFixture {};

TEST_F(ScanTest, TimeDomainBlockIsCorrectedAndReachesEveryChannel) {
    UseChannels(1);
    cMeasSettings& s = state.g_MeasSettings;
    // Global correction 2 plus channel 1's 0.5 turns every 40 of the block into 42.5.
    s.Correction = 2;
    s.GetChannelMeasSetting(1).dblChannelCorrection = 0.5;
    // A second, inactive channel with its own correction: the time domain uses channel 1's.
    s.ChannelSettings.push_back(std::make_unique<cChannelMeasSettings>());
    s.GetChannelMeasSetting(2).dblChannelCorrection = 7;
    s.GetChannelMeasSetting(2).blnActive = false;
    WatchChannels();
    // Bit 7 of the status byte is set, so the scan query goes out; the test at 182 shows 0x08
    // sending nothing.
    fake->statusByte = 0x80;
    fake->replies[scpi::kScanTraceQuery] = Definite(TimeDomainPayload(3, V(3, 40.0f), V(3, 40.0f)));

    EXPECT_TRUE(scan.ReadScanBlock());
    EXPECT_EQ(fake->writes, std::vector<std::string>{"TRACe1? SCAN"});
    // Six values are stored: three for the first trace, then three for the second, each corrected
    // by 2.5.
    EXPECT_EQ(V(scan.sngMeasArray(), scan.sngMeasArray() + 6), V(6, 42.5f));
    // Inactive channel 2 still gets the same corrected values in its buffers, corrected by channel
    // 1's sum rather than its own 7.
    for (int32_t c : {1, 2}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(PK(c), V(3, 42.5f));
        EXPECT_EQ(QP(c), V(3, 42.5f));
    }
    // The limit line before the block, the live check, then each sample; channel 2 gets nothing.
    EXPECT_EQ(calls, (Calls{"limit 1", "check 1", "sample 1", "sample 1", "sample 1"}));
    EXPECT_EQ(checks[0]->blocks, std::vector<V>{V(6, 42.5f)});
    EXPECT_EQ(graphs[0]->samples, (std::vector<std::pair<float, float>>(3, {42.5f, 42.5f})));
    EXPECT_EQ(run.events, 1);
    EXPECT_EQ(run.asked, 1);
    EXPECT_TRUE(reports.empty());
}

// Eight values per trace are interleaved over four channels, so each channel receives two PK and
// two QP values, each corrected by 1 + 0.25 c: 1.25 for channel 1 up to 2 for channel 4.
TEST_F(ScanTest, ClickModeBlockIsInterleavedByChannel) {
    UseChannels(4);
    cMeasSettings& s = state.g_MeasSettings;
    s.Correction = 1;
    for (int32_t c = 1; c <= 4; ++c)
        s.GetChannelMeasSetting(c).dblChannelCorrection = 0.25 * c;
    s.GetChannelMeasSetting(2).blnActive = false;
    WatchChannels();
    V pk(8), qp(8);
    std::iota(pk.begin(), pk.end(), 10.0f);
    std::iota(qp.begin(), qp.end(), 50.0f);
    // The appended ";1\n" is the *OPC? answer, which follows the data because the query combines
    // both.
    fake->replies[scpi::kClickModeDataQuery] = Definite(ClickModePayload(8, 8, 8, pk, qp)) + ";1\n";

    EXPECT_TRUE(scan.ReadClickModeBlock());
    EXPECT_EQ(fake->writes, std::vector<std::string>{"TRACE:DATA? SCAN; *OPC?"});
    for (int32_t c = 1; c <= 4; ++c) {
        SCOPED_TRACE(c);
        const float corr = 1 + 0.25f * c;
        // Value k of channel c is at 4k + c - 1: channel 3 takes PK indices 2 and 6.
        const V wantPK = {pk[c - 1] + corr, pk[c + 3] + corr};
        const V wantQP = {qp[c - 1] + corr, qp[c + 3] + corr};
        EXPECT_EQ(PK(c), wantPK);
        EXPECT_EQ(QP(c), wantQP);
        const float* values = scan.ChannelValues(c);
        // ChannelValues lays out one channel's first-trace values and then its second-trace
        // values.
        EXPECT_EQ(V(values, values + 4), (V{wantPK[0], wantPK[1], wantQP[0], wantQP[1]}));
    }
    // Sample by sample across the channels, no limit lines, then the live checks; channel 2 is inactive.
    EXPECT_EQ(calls, (Calls{"sample 1", "sample 3", "sample 4", "sample 1", "sample 3", "sample 4", "check 1",
                            "check 3", "check 4"}));
    // checks[2] is channel 3: PK indices 2 and 6 hold 12 and 16, QP indices 2 and 6 hold 52 and
    // 56, and each gets 1 + 0.75 = 1.75.
    EXPECT_EQ(checks[2]->blocks, (std::vector<V>{{12 + 1.75f, 16 + 1.75f, 52 + 1.75f, 56 + 1.75f}}));
    // checks[1] belongs to inactive channel 2, which gets no live check.
    EXPECT_TRUE(checks[1]->blocks.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(ScanTest, FirstClickModeBlockAfterAStartIsDropped) {
    UseChannels(4);
    fake->replies[scpi::kClickModeDataQuery] = Definite(ClickModePayload(4, 4, 4, V(4, 30), V(4, 20)));
    // While the flag is set, the block is read, nothing is stored and the read returns false; the
    // flag then clears, so the second read stores channel 1's first value, 30.
    scan.DiscardFirstBlock = true;
    EXPECT_FALSE(scan.ReadClickModeBlock());
    EXPECT_FALSE(scan.DiscardFirstBlock);
    EXPECT_TRUE(PK(1).empty());
    EXPECT_TRUE(scan.ReadClickModeBlock());
    EXPECT_EQ(PK(1), V{30});
}

TEST_F(ScanTest, WithoutStatusBit7NothingIsSentButTheEndCheckRuns) {
    UseChannels(1);
    fake->replies[scpi::kScanTraceQuery] = Definite(TimeDomainPayload(1, {40}, {40}));
    // 0x08 lacks bit 7, so no query is written, yet the read counts as done; the end check still
    // runs because the time is up.
    fake->statusByte = 0x08;
    run.timeUp = true;
    EXPECT_TRUE(scan.ReadScanBlock());
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_EQ(run.ended, 1);
    // A status byte that cannot be read: no data either, and false.
    fake->statusByte = 0x80;
    // A failed status read makes ReadScanBlock return false. It still writes nothing and still
    // runs the end check, so run.ended reaches 2.
    fake->statusByteStatus = VI_ERROR_TMO;
    EXPECT_FALSE(scan.ReadScanBlock());
    EXPECT_TRUE(fake->writes.empty());
    EXPECT_EQ(run.ended, 2);
    EXPECT_TRUE(PK(1).empty());
}

// Each row is a block one byte larger than its limit. The largest single read must stay within the
// limit, so the block is drained in pieces. One report must say "refused", nothing is stored and
// no fatal message appears. The time-domain read still returns true, while click mode returns
// false.
TEST_F(ScanTest, OversizedBlocksAreDrainedAndRefused) {
    UseChannels(4);
    fake->statusByte = 0x80;
    const struct {
        bool click;
        size_t bytes;
    } cases[] = {{false, cScan::kScanBlockBytes + 1}, {true, cScan::kClickModeBlockBytes + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        reports.clear();
        // The largest read is reset per row, so each row's bound is checked on its own reads only.
        fake->largestReadCount = 0;
        std::string payload(c.bytes, '\x44');  // would read as n = 0x44444444
        const char* query = c.click ? scpi::kClickModeDataQuery : scpi::kScanTraceQuery;
        fake->replies[query] = Definite(payload);
        if (c.click) {
            EXPECT_FALSE(scan.ReadClickModeBlock());
        } else {
            EXPECT_TRUE(scan.ReadScanBlock());
        }
        EXPECT_LE(fake->largestReadCount, c.click ? cScan::kClickModeBlockBytes : cScan::kScanBlockBytes);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].text.indexOf(QStringLiteral("refused")), -1) << reports[0].text.toStdString();
        EXPECT_TRUE(PK(1).empty());
        EXPECT_TRUE(messages.shown.empty()) << "refused, not the fatal error";
        // The next tick goes on normally.
        fake->replies[query] = Definite(c.click ? ClickModePayload(4, 4, 4, V(4, 30), V(4, 20))
                                                : TimeDomainPayload(1, {30}, {20}));
        if (c.click) {
            EXPECT_TRUE(scan.ReadClickModeBlock());
        } else {
            EXPECT_TRUE(scan.ReadScanBlock());
        }
        EXPECT_EQ(PK(1), V{30});
        // Channel 1's buffer is emptied so that the next row's check for a single 30 sees only
        // that row's value.
        state.g_ResultBuffer[1]->ResetBuffer();
    }
}

// Each row pairs the bytes that follow the values with whether they must set OverloadFlag; an
// empty tail never does.
TEST_F(ScanTest, StatusBytesAfterTheTimeDomainValuesMarkAnOverload) {
    UseChannels(1);
    fake->statusByte = 0x80;
    const struct {
        std::string tail;
        bool overload;
    } cases[] = {{"", false},
                 {std::string("\x00\x03\xFB", 3), false},
                 {std::string("\x00\x04", 2), true},
                 {"\x0C", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail.size());
        // The flag is cleared before each row so that an overload from the previous row cannot
        // pass for this one.
        state.OverloadFlag = false;
        fake->replies[scpi::kScanTraceQuery] = Definite(TimeDomainPayload(2, {40, 41}, {30, 31}, c.tail));
        scan.ReadScanBlock();
        EXPECT_EQ(state.OverloadFlag, c.overload);
    }
    EXPECT_TRUE(reports.empty());
}

// What each kind of bad block leaves in channel 1: values taken, reports made.
TEST_F(ScanTest, BadTimeDomainBlocksNeverTakeValuesFromOutsideThem) {
    UseChannels(1);
    fake->statusByte = 0x80;
    const struct {
        const char* name;
        std::string reply;
        V pk;
        size_t reports;
    } cases[] = {
        {"indefinite length", "#0" + TimeDomainPayload(1, {40}, {40}), {}, 0},
        {"digit count not a digit", "#x12", {}, 0},
        {"byte count not a number", "#2x1" + TimeDomainPayload(1, {40}, {40}), {}, 0},
        {"byte count cut short", "#31", {}, 0},
        {"zero byte count", "#10", {}, 0},
        {"no reply at all", "", {}, 0},
        {"negative count", Definite(TimeDomainPayload(-4, {40}, {40})), {}, 1},
        {"shorter than the count field", Definite("\x01\x02\x03\x04\x05"), {}, 1},
        // Three values announced, one QP value and a half arrived: one PK/QP pair is complete.
        {"values cut short",
         Definite(TimeDomainPayload(3, {40, 41, 42}, {30, 31}).substr(0, 24 + 12 + 4 + 2)),
         {40},
         1},
        {"values cut inside the PK trace", Definite(TimeDomainPayload(3, {40, 41}, {})), {}, 1},
        {"values cut inside the QP trace",
         Definite(TimeDomainPayload(3, {40, 41, 42}, {30, 31})),
         {40, 41},
         1},
        {"count beyond the fatal limit's edge", Definite(TimeDomainPayload(100000, {40}, {30})), {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        state.g_ResultBuffer[1]->ResetBuffer();
        fake->replies[scpi::kScanTraceQuery] = c.reply;
        scan.ReadScanBlock();
        EXPECT_EQ(PK(1), c.pk);
        // Values are taken only in complete pairs, so both traces always hold the same count;
        // "values cut inside the QP trace" keeps 40 and 41 because only two QP values arrived.
        EXPECT_EQ(PK(1).size(), QP(1).size());
        // VisaRead reports its own time-outs; count only the block's reports.
        size_t blockReports = 0;
        for (const auto& text : ReportTexts())
            blockReports += text.find("Data block") != std::string::npos;
        EXPECT_EQ(blockReports, c.reports);
    }
    // No row, however bad, shows the fatal message or ends the program.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(programEnd.calls, 0);
}

TEST_F(ScanTest, ClickModeTraceWithoutValuesRepeatsItsLastLevels) {
    UseChannels(4);
    fake->replies[scpi::kClickModeDataQuery] =
        Definite(ClickModePayload(4, 0, 4, V(4, 99), V{20, 21, 22, 23}));
    // Channel 1 has no earlier PK level, so its sample is 0; channel 2's QP takes 21 from the
    // block.
    EXPECT_TRUE(scan.ReadClickModeBlock());
    EXPECT_EQ(PK(1), V{0}) << "0 dBuV before the first PK value";
    EXPECT_EQ(QP(2), V{21});
    // The second block has no QP values, so channel 3's QP repeats 22 from the first block for
    // each new sample, while its PK takes 32 and 36.
    fake->replies[scpi::kClickModeDataQuery] =
        Definite(ClickModePayload(8, 8, -1, V{30, 31, 32, 33, 34, 35, 36, 37}, V(8, 99)));
    EXPECT_TRUE(scan.ReadClickModeBlock());
    EXPECT_EQ(PK(3), (V{0, 32, 36}));
    EXPECT_EQ(QP(3), (V{22, 22, 22}));
    // A new run starts from 0 dBuV again.
    scan.ForgetLastLevels();
    EXPECT_TRUE(scan.ReadClickModeBlock());
    EXPECT_EQ(QP(3), (V{22, 22, 22, 0, 0}));
}

TEST_F(ScanTest, MoreThan100000ValuesEndTheProgram) {
    UseChannels(4);
    fake->statusByte = 0x80;
    // 100001 time-domain values or 100004 click-mode values end the program: one exclamation
    // message with that title and text, and a single call to the end callback.
    for (bool click : {false, true}) {
        SCOPED_TRACE(click);
        test::StdScriptedMessages shown;
        test::RecordingEnd end;
        // A separate cScan with its own message and end recorders keeps the ended state out of the
        // fixture's scan and out of the other row.
        cScan fresh(state, state, shown, end);
        const char* query = click ? scpi::kClickModeDataQuery : scpi::kScanTraceQuery;
        fake->replies[query] = Definite(click ? ClickModePayload(100004, 1, 1, V(4, 30), V(4, 30))
                                              : TimeDomainPayload(100001, {30}, {30}));
        EXPECT_FALSE(click ? fresh.ReadClickModeBlock() : fresh.ReadScanBlock());
        ASSERT_EQ(shown.shown.size(), 1u);
        EXPECT_EQ(shown.shown[0].text, "Error while reading data from device. Program will quit.");
        EXPECT_EQ(shown.shown[0].style, kMsgExclamation);
        EXPECT_EQ(shown.shown[0].title, "Reading error");
        EXPECT_EQ(end.calls, 1);
        EXPECT_TRUE(fresh.Ended());
        // Nothing more is fetched, sent or stored.
        fake->writes.clear();
        EXPECT_FALSE(fresh.ReadScanBlock());
        EXPECT_FALSE(fresh.ReadClickModeBlock());
        EXPECT_FALSE(fresh.IsDataReady());
        EXPECT_TRUE(fake->writes.empty());
        EXPECT_TRUE(PK(1).empty());
    }
}

// Ready only when bit 9 (512) is set: 8704 = 8192 + 512 is ready, 1024 (bit 10) is not, "+512"
// without a newline counts, and a non-numeric or empty reply is not ready.
TEST_F(ScanTest, DataReadyIsOperationStatusBit9) {
    UseChannels(4);
    const struct {
        const char* reply;
        bool ready;
    } cases[] = {{"512\n", true}, {"8704\n", true}, {"0\n", false}, {"1024\n", false},
                 {"+512", true},  {"abc\n", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        fake->replies["STAT:OPER?"] = c.reply;
        EXPECT_EQ(scan.IsDataReady(), c.ready);
    }
}

// Blocks past the arrays' 8010 values per trace: every value still reaches
// the buffers, sample by sample (graphs watching) or in runs (none), the
// same either way; the live check sees the first 8010.
TEST_F(ScanTest, LargeBlocksReachTheBuffersWhole) {
    // A fixed seed makes the random levels the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(0, 100);
    // 8100 values per channel, past the 8010-value arrays.
    const int32_t m = 8100;
    V pk(4 * m), qp(4 * m);
    for (auto& v : pk)
        v = level(random);
    for (auto& v : qp)
        v = level(random);
    std::vector<std::vector<float>> first;
    // The unwatched pass runs first and saves each channel's values in first, so that the watched
    // pass can be compared with it.
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched);
        UseChannels(4);
        if (watched) WatchChannels();
        fake->replies[scpi::kClickModeDataQuery] = Definite(ClickModePayload(4 * m, 1, 1, pk, qp));
        ASSERT_TRUE(scan.ReadClickModeBlock());
        for (int32_t c = 1; c <= 4; ++c) {
            const V got = PK(c);
            ASSERT_EQ(got.size(), size_t{m});
            EXPECT_EQ(got[m - 1], pk[4 * (m - 1) + c - 1]);
            // Index 8050 lies past 8010, so this shows that values beyond the arrays' size were
            // stored.
            EXPECT_EQ(QP(c)[8050], qp[4 * 8050 + c - 1]);
            if (watched) {
                EXPECT_EQ(got, first[static_cast<size_t>(c - 1)]);
                EXPECT_EQ(graphs[c - 1]->samples.size(), size_t{m});
                ASSERT_EQ(checks[c - 1]->blocks.size(), 1u);
                // The live check gets one block of twice the per-trace size; its second half
                // begins with the channel's first QP value.
                EXPECT_EQ(checks[c - 1]->blocks[0].size(), size_t{2 * cScan::kArrayValuesPerTrace});
                EXPECT_EQ(checks[c - 1]->blocks[0][cScan::kArrayValuesPerTrace], qp[c - 1]);
            } else {
                first.push_back(got);
            }
        }
    }
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace tarvex
