#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "CommaLocale.h"
#include "FileSizeLimit.h"
#include "MeasDataFixture.h"
#include "TestResultsBuilder.h"
#include "base/Numbers.h"
#include "data/MeasurementFile.h"
#include "data/MeasurementFileActions.h"
#include "data/ResultBuffer.h"
#include "data/ValueParse.h"

namespace tarvex::test {
namespace {

class MeasurementFileTest : public MeasDataTest {
protected:
    // Channel 1 with a small, fully known measurement.
    void FillChannel1() {
        cMeasSettings& s = state->g_MeasSettings;
        s.m_strRH_CompanyName = "Lab\r\nNorth";  // a two-line company text
        s.m_strRH_DeviceName = "Fridge X";
        s.m_strRH_Operator = "J. Doe";
        s.m_strRH_OpCond = "cooling";
        s.GetChannelMeasSetting(1).Limit_dBuV = 66.25;
        s.MCM = true;
        s.SetExactMeasTime_us(491.699);
        state->MeasStartText = "13.12.2024 10:22:05";
        state->ElapsedSeconds = 3725;
        cResultBuffer& b = Buffer();
        for (float v : {45.3f, -1.5f, 0.0f, 12345678.0f, 0.000012f})
            b.AppendPK(v);
        for (float v : {40.0f, 41.25f, 42.5f, 43.0f, 44.75f})
            b.AppendQP(v);
        b.AddClick(2, 15000, 30, 100, 0);
        b.AddClick(0, 100, 5, 0, 0);  // stored as 10
        Results(b.m_TestResults)
            .Clicks(7, 1, 2, 1)
            .ClickRate(0.125)
            .Lq(-0.04)
            .AboveLq(3, 12.5)
            .Exceptions(true, 2)
            .Verdict(kStatusFailed);
    }
    void Save(const QString& path) {
        messages.savePath = path;
        Buffer().SaveMeasurement(messages, wait);
    }
    // Loads `path` into channel 1 of a fresh program state.
    void LoadFresh(const QString& path) {
        state = NewState();
        tmp.CopyFrom(state->g_MeasSettings);
        messages.openPath = path;
        Buffer().LoadMeasurement(messages, wait, tmp);
    }
    std::vector<float> PK() {
        const SampleView v = Buffer().MapPK();
        return {v.begin(), v.end()};
    }
    std::vector<float> QP() {
        const SampleView v = Buffer().MapQP();
        return {v.begin(), v.end()};
    }
    QString Data(const char* name) { return QString(TARVEX_TEST_DATA_DIR) + "/" + name; }
    cMeasSettings tmp;
};

TEST_F(MeasurementFileTest, SavedFileMatchesTheExpectedLinesEvenUnderADecimalCommaLocale) {
    const bool comma = UseDecimalCommaLocale();
    FillChannel1();
    Save(PathIn("ch1.txt"));
    RestoreCLocale();
    if (!comma) std::fprintf(stderr, "note: no decimal-comma locale on this machine\n");
    EXPECT_EQ(ReadAll(PathIn("ch1.txt")), ReadAll(Data("measdata_saved.txt")));
    EXPECT_EQ(messages.dialogs.at(0), "Choose a path for saving measurement|Channel 1 Results");
    EXPECT_EQ(Buffer().ResultName(), PathIn("ch1.txt"));
    EXPECT_FALSE(wait.visible);
    EXPECT_EQ(wait.message, "Saving results...");
    EXPECT_TRUE(reports.empty());
    // Both sample files are rewound afterwards.
    EXPECT_EQ(Buffer().ReadPK(), 45.3f);
}

TEST_F(MeasurementFileTest, RoundTripKeepsSamplesDisturbancesAndSetsTheSettings) {
    FillChannel1();
    cResultBuffer& b = Buffer();
    // Enough samples to cross several event intervals' worth of lines.
    std::vector<float> pk, qp;
    for (int i = 0; i < 30000; ++i) {
        pk.push_back(static_cast<float>(std::sin(i * 0.001) * 80.0 + 1e-3 * i));
        qp.push_back(static_cast<float>(std::exp((i % 50) - 25.0)));
        b.AppendPK(pk.back());
        b.AppendQP(qp.back());
    }
    const std::vector<float> savedPk = PK(), savedQp = QP();
    Save(PathIn("round.txt"));

    LoadFresh(PathIn("round.txt"));
    ASSERT_TRUE(reports.empty()) << reports.front().text.toStdString();
    const std::vector<float> loadedPk = PK(), loadedQp = QP();
    ASSERT_EQ(loadedPk.size(), savedPk.size());
    ASSERT_EQ(loadedQp.size(), savedQp.size());
    auto seven = [](float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
        return std::strtof(buf, nullptr);
    };
    for (std::size_t i = 0; i < savedPk.size(); ++i)
        ASSERT_EQ(loadedPk[i], seven(savedPk[i])) << i;
    for (std::size_t i = 0; i < savedQp.size(); ++i)
        ASSERT_EQ(loadedQp[i], seven(savedQp[i])) << i;

    cResultBuffer& l = Buffer();
    EXPECT_EQ(l.intClickPosCnt(), 2);
    EXPECT_EQ(l.bytClickType(0), 2);
    EXPECT_EQ(l.lngClickPos(0), 15000);
    EXPECT_EQ(l.lngClickPos(1), 10);
    EXPECT_EQ(l.DurationOfClick(0), 0) << "no durations of an earlier evaluation";

    const cReportFacts& f = l.m_ReportFacts;
    EXPECT_EQ(f.Company_name, "Lab North");
    EXPECT_EQ(f.comment, "");
    EXPECT_EQ(f.Limit, "66.2 [dBuV]");
    EXPECT_EQ(f.lblClicks_, "10");
    EXPECT_EQ(f.lblClicksGreateLqPC_, "( 12.5% )");
    EXPECT_EQ(f.Result, "FAILED");
    EXPECT_FALSE(f.ResultPassed);
    EXPECT_EQ(state->MeasStartText, "13.12.2024 10:22:05");

    // Sample period and duration go into both settings objects.
    const cMeasSettings& g = state->g_MeasSettings;
    EXPECT_TRUE(g.m_blnUseAlterAnalMeasTime);
    EXPECT_DOUBLE_EQ(g.ExactMeasTime_us(), 491.699);
    EXPECT_TRUE(tmp.m_blnUseAlterAnalMeasTime);
    EXPECT_DOUBLE_EQ(tmp.AlterAnalysisMeasTime_us(), 491.699);
    EXPECT_EQ(state->ElapsedSeconds, 3725);
    EXPECT_EQ(g.GetMeasDuration_s(), 3725);
    EXPECT_EQ(l.m_TestResults.m_blnValid, false);
    EXPECT_EQ(wait.message, "Loading results...");
    EXPECT_FALSE(wait.visible);
    EXPECT_EQ(messages.shown.at(0).text,
              "Warning! If a measurement is loaded, the current measurement Data will be lost !\r\n"
              "Continue loading results for channel 1?");
    EXPECT_EQ(state->LastLoadFolder, env.Path() + "/");
    EXPECT_EQ(l.ReadPK(), loadedPk[0]) << "rewound after loading";
}

TEST_F(MeasurementFileTest, DecimalCommaFileWithoutCountLoads) {
    LoadFresh(Data("measdata_comma.txt"));
    EXPECT_TRUE(reports.empty());
    EXPECT_DOUBLE_EQ(state->g_MeasSettings.ExactMeasTime_us(), 491.699);
    EXPECT_EQ(PK(), (std::vector<float>{45.3f, -2.5f, 47.0f}));
    EXPECT_EQ(QP(), (std::vector<float>{40.1f, 40.2f, 40.3f}));
    // Extra lines in the disturbance section: ";" then the skipped sign place.
    cResultBuffer& b = Buffer();
    ASSERT_EQ(b.intClickPosCnt(), 2);
    EXPECT_EQ(b.lngClickPos(0), 15000);
    EXPECT_EQ(b.lngClickPos(1), 5000);
    EXPECT_EQ(b.bytClickType(1), 3);
    EXPECT_EQ(b.m_ReportFacts.Result, "PASSED");
    EXPECT_TRUE(b.m_ReportFacts.ResultPassed);
}

// Disturbance lines: the type is the number before ";" rounded (halves to
// even); the character after ";" is skipped whatever it is, a "-" included.
TEST_F(MeasurementFileTest, DisturbanceLinesReadTypeAndStartAfterTheSkippedPlace) {
    struct Row {
        const char* line;
        int type;
        int32_t start;
    };
    const Row rows[] = {
        {"2; 15000 ", 2, 15000}, {"3;15000", 3, 5000}, {"2;-15000 ", 2, 15000},
        {"1,6; 401 ", 2, 401},   {"2.5; 7 ", 2, 7},    {" 1 ;  8 ", 1, 8},
        {"0; 12,5 ", 0, 12},     {"3; 1e3 ", 3, 1000}, {"1;", 1, 0},
    };
    QByteArray section;
    for (const Row& r : rows)
        section += QByteArray(r.line) + "\r\n";
    QByteArray bytes = ReadAll(Data("measdata_comma.txt"));
    bytes.replace("2; 15000 \r\nnot an entry\r\n3;15000\r\n", section);
    WriteAll(PathIn("disturbances.txt"), bytes);
    LoadFresh(PathIn("disturbances.txt"));
    cResultBuffer& b = Buffer();
    ASSERT_EQ(b.intClickPosCnt(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        EXPECT_EQ(b.bytClickType(i), rows[i].type) << rows[i].line;
        EXPECT_EQ(b.lngClickPos(i), rows[i].start) << rows[i].line;
    }
}

// Value lines in every shape the loader's quick path takes or must leave to
// the general reader (digit counts, comma, blanks, tabs, line ends, odd
// signs and points), many more than fit in one buffer refill: each sample is
// what ReadValueLine gives for its line. (Lines with more than a number are
// damage: FileThatFailsTheChecksChangesNothingAndSaysWhy.)
TEST_F(MeasurementFileTest, EveryValueLineReadsAsTheGeneralReaderReadsIt) {
    std::vector<std::string> bodies = {
        "33.8",     " 33.8 ",        "\t-0,125",   "-0",         "0000001.5",   "1234567.1234567",
        "12345678", "1.23456789",    ".5",         "-.5",        "5.",          " 5. ",
        "+3",       "1e3",           "         9", "        -9", "0.001234567", "7  ",
        "1234567",  "9999999.999999"};
    // Around the edge of the shape the program writes (8 bytes after the sign place).
    bodies.insert(bodies.end(),
                  {" 1234567.", "-1.234567", " 12.34567", " 12.345678", "-0.0", " 1,5 ", " 9."});
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string b(static_cast<std::size_t>(rng() % 3), ' ');
        if (rng() % 4 == 0) b += '-';
        const int intDigits = 1 + static_cast<int>(rng() % 8);
        for (int d = 0; d < intDigits; ++d)
            b += static_cast<char>('0' + rng() % 10);
        if (rng() % 5 != 0) {
            b += rng() % 3 == 0 ? ',' : '.';
            const int decimals = static_cast<int>(rng() % 9);
            for (int d = 0; d < decimals; ++d)
                b += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 2 == 0) b += ' ';
        bodies.push_back(b);
    }
    const char* const endings[] = {"\r\n", "\n"};
    QByteArray lines;
    std::vector<float> expected;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::string ending = endings[i % 2];
        lines += QByteArray::fromStdString(bodies[i] + ending);
        // The line as the reader gives it: without "\n" and one "\r".
        std::string line = bodies[i] + ending.substr(0, ending.size() - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        double v = 0;
        ASSERT_TRUE(ReadValueLine(line, v)) << bodies[i];
        expected.push_back(static_cast<float>(v));
    }
    // The same lines in both sections, which must hold as many values.
    QByteArray bytes = ReadAll(Data("measdata_comma.txt"));
    bytes.replace(" 45,3 \r\n-2,5 \r\n 47 \r\n", lines);
    bytes.replace(" 40,1 \r\n 40.2 \r\n 40,3 \r\n", lines);
    WriteAll(PathIn("shapes.txt"), bytes);
    LoadFresh(PathIn("shapes.txt"));
    const std::vector<float> pk = PK();
    ASSERT_EQ(pk.size(), expected.size());
    for (std::size_t i = 0; i < pk.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(pk[i]), std::bit_cast<uint32_t>(expected[i]))
            << i << ": " << bodies[i];
    EXPECT_EQ(QP(), pk);
}

// The vector path of the value-line reader (taken on processors that have
// it) against the portable one, on texts of written lines mixed with every
// near miss: the same values bit for bit, and the same stop, whether at a
// line of another shape, at `max` or near a cut end.
TEST(ValueLines, VectorPathGivesWhatThePortablePathGives) {
    if (!ValueLinesVectorised()) GTEST_SKIP() << "this processor has no vector path";
    std::mt19937 rng(5);
    auto digits = [&](int count) {
        std::string d;
        for (int i = 0; i < count; ++i)
            d += static_cast<char>('0' + rng() % 10);
        return d;
    };
    // Junk after a number among them: neither path may take such a line.
    const char* const tails[] = {"", " ", "\r", " \r", "  ", "\r\r", "\t", " x", "x5", "junk", " 34.1"};
    const std::string odd[] = {"QP-VALUES",
                               "",
                               " ",
                               "1e3",
                               "+3",
                               ".5",
                               "-.5",
                               "1.2.3",
                               "12,5,7",
                               "\t-0,125",
                               "        -9",
                               "12345678",
                               " 12.345678",
                               "x",
                               " 8x5 ",
                               " 85junk ",
                               " 33.5 34.1 ",
                               "2x0000",
                               std::string(" 4\0"
                                           "3 ",
                                           5),
                               std::string(" 43.5\0", 6)};
    // `rough`: near misses too, most of which stop both paths; else only
    // lines both read (blanks and tabs ahead of some). The shape comes from
    // `seed`, the digits from `rng`: lines of one seed differ in digits only.
    auto oneLine = [&](bool rough, unsigned seed) {
        std::mt19937 shape(seed);
        const unsigned pick = shape() % 100;
        if (rough && pick < 4) return odd[shape() % std::size(odd)] + "\n";
        std::string l = shape() % 5 == 0 ? "-" : " ";
        if (pick < 8) l = std::string(shape() % (rough ? 10 : 8), shape() % 2 ? ' ' : '\t') + l;
        const int intDigits = 1 + static_cast<int>(shape() % (rough && pick < 12 ? 9 : 7));
        l += digits(intDigits);
        if (shape() % 8 != 0) {
            l += shape() % 4 == 0 ? ',' : '.';
            l += digits(
                static_cast<int>(shape() % (rough && pick < 16 ? 10 : static_cast<unsigned>(8 - intDigits))));
        }
        return l + (rough && pick < 20 ? tails[shape() % std::size(tails)] : tails[shape() % 4]) + "\n";
    };
    std::vector<float> vec(600), port(600);
    for (int trial = 0; trial < 4000; ++trial) {
        // Every line of its own shape, or runs of lines of one shape (as a
        // file holds them, read two at a time by the vector path).
        const bool runs = trial % 2 == 1;
        std::string text;
        const int lines = static_cast<int>(rng() % 400);
        unsigned seed = rng();
        for (int i = 0, run = 0; i < lines; ++i) {
            if (!runs || run-- == 0) {
                seed = rng();
                run = static_cast<int>(rng() % 60);
            }
            text += oneLine(trial % 4 == 0, seed);
        }
        text.resize(text.size() -
                    std::min<std::size_t>(text.size(), rng() % 16));  // cut anywhere near the end
        const std::size_t max = 1 + rng() % 600;
        std::size_t vecTaken = 0, portTaken = 0;
        const std::size_t nVec = ReadCommonValueLines(text, vec.data(), max, vecTaken);
        const std::size_t nPort = ReadCommonValueLinesPortable(text, port.data(), max, portTaken);
        ASSERT_EQ(nVec, nPort) << "trial " << trial;
        ASSERT_EQ(vecTaken, portTaken) << "trial " << trial;
        for (std::size_t i = 0; i < nVec; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(vec[i]), std::bit_cast<uint32_t>(port[i]))
                << "trial " << trial << ", value " << i;
        // Every line taken is a whole value line, read as the rule reads it.
        std::string_view rest(text.data(), vecTaken);
        for (std::size_t i = 0; i < nVec; ++i) {
            const std::size_t nl = rest.find('\n');
            ASSERT_NE(nl, std::string_view::npos) << "trial " << trial;
            std::string_view line = rest.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            double v = 0;
            ASSERT_TRUE(ReadValueLine(line, v)) << "trial " << trial << ": " << line;
            ASSERT_EQ(std::bit_cast<uint32_t>(vec[i]), std::bit_cast<uint32_t>(static_cast<float>(v)))
                << "trial " << trial << ": " << line;
            rest.remove_prefix(nl + 1);
        }
        ASSERT_TRUE(rest.empty()) << "trial " << trial;
    }
}

// The loader appends in blocks: its display traces and new-point flag are
// those of the same samples appended one at a time, across block, point and
// block-in-point boundaries and past the last point, which absorbs the rest.
TEST_F(MeasurementFileTest, LoadedDisplayTracesMatchSampleBySampleAppends) {
    FillChannel1();
    state->ElapsedSeconds = 3;  // a decimation of several samples per point
    std::mt19937 rng(5);
    for (int i = 0; i < 120000; ++i) {
        const float v = static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 8.0f;
        Buffer().AppendPK(v);
        Buffer().AppendQP(v / 2);
    }
    Save(PathIn("traces.txt"));
    state = NewState();
    state->GraphPictureWidth = 600;
    tmp.CopyFrom(state->g_MeasSettings);
    messages.openPath = PathIn("traces.txt");
    Buffer().LoadMeasurement(messages, wait, tmp);
    ASSERT_TRUE(reports.empty()) << reports.front().text.toStdString();
    const cResultBuffer& loaded = Buffer();

    cResultBuffer replay(*state);
    replay.InitBuffer(9, 150);  // files of its own
    ASSERT_EQ(replay.Decimation(), loaded.Decimation());
    ASSERT_GT(loaded.Decimation(), 1);
    for (const float v : PK())
        replay.AppendPK(v);
    for (const float v : QP())
        replay.AppendQP(v);
    EXPECT_EQ(loaded.m_lngPKTraceIndex, cResultBuffer::kTracePoints - 1) << "past the last point";
    EXPECT_EQ(loaded.m_lngPKTraceIndex, replay.m_lngPKTraceIndex);
    EXPECT_EQ(loaded.m_lngQPTraceIndex, replay.m_lngQPTraceIndex);
    EXPECT_EQ(loaded.m_blnNewPK, replay.m_blnNewPK);
    EXPECT_EQ(loaded.m_blnNewQP, replay.m_blnNewQP);
    for (int32_t p = 0; p < cResultBuffer::kTracePoints; ++p) {
        for (int32_t k = 0; k < 2; ++k) {
            ASSERT_EQ(std::bit_cast<uint32_t>(loaded.GetPKTrace(p, k)),
                      std::bit_cast<uint32_t>(replay.GetPKTrace(p, k)))
                << p << "," << k;
            ASSERT_EQ(std::bit_cast<uint32_t>(loaded.GetQPTrace(p, k)),
                      std::bit_cast<uint32_t>(replay.GetQPTrace(p, k)))
                << p << "," << k;
        }
    }
}

TEST_F(MeasurementFileTest, FileThatFailsTheChecksChangesNothingAndSaysWhy) {
    const QByteArray good = ReadAll(Data("measdata_saved.txt"));
    struct Case {
        std::string what;
        QByteArray bytes;
        const char* message;  // the start of the refusal
    };
    QByteArray noPk = good;
    noPk.replace("PK-VALUES", "PK VALUES");
    QByteArray noDevice = good;
    noDevice.replace("DEVICE NAME :", "DEVICE :");
    const qsizetype cutInPk = good.indexOf(" 1.2e-05 \r\n");
    const char* const type = "Incorrect File Type!\r\nbad.txt, ";
    const char* const damaged = "The measurement file is damaged and was not loaded:\r\nbad.txt, ";
    std::vector<Case> cases = {
        {"letter case of the first line", QByteArray(good).replace("REPORT FACTS", "Report Facts"),
         "line 1: expected \"REPORT FACTS\", found \"Report Facts\""},
        {"27 hyphens",
         QByteArray(good).replace("----------------------------\r\nCOMPANY",
                                  "---------------------------\r\nCOMPANY"),
         "line 2: expected \"----------------------------\""},
        {"no PK-VALUES", noPk, "no line \"PK-VALUES\""},
        {"a label missing", noDevice, "line 4: expected \"DEVICE NAME :\", found \"DEVICE : Fridge X\""},
        {"truncated header", good.left(200), "line 9: expected \"LIMIT :\""},
        {"empty", QByteArray(), "line 1: expected \"REPORT FACTS\", found \"\""},
        {"binary", QByteArray("\x00\xff\r\n\x00", 5), "line 1: expected \"REPORT FACTS\""},
        {"cut off in the PK values", good.left(cutInPk), "line 37: the QP section is missing"},
        {"cut off in the QP values", good.left(good.size() - 9),
         "line 44: the PK section holds 5 values and the QP section 4: the file is cut short"},
        {"the count disagrees", QByteArray(good).replace("PK-VALUES\r\n 5 \r\n", "PK-VALUES\r\n 6 \r\n"),
         "line 31: the count line after \"PK-VALUES\" says 6 values, the PK section holds 5"},
        {"a word for a value", QByteArray(good).replace("\r\n 43 \r\n", "\r\nabc\r\n"),
         "line 43: a QP value line holds no number: \"abc\""},
        {"an empty line inside", QByteArray(good).replace("\r\n-1.5 \r\n", "\r\n\r\n"),
         "line 34: a PK value line holds no number: \"\""},
        {"a value beyond a float", QByteArray(good).replace("\r\n 0 \r\n", "\r\n 1e999 \r\n"),
         "line 35: a PK value line holds no number: \" 1e999 \""},
        {"a count beyond any count",
         QByteArray(good).replace("PK-VALUES\r\n 5 \r\n", "PK-VALUES\r\n 1e30 \r\n"),
         "line 31: the count line after \"PK-VALUES\" holds a number too large for a count: \" 1e30 \""},
    };
    // Junk after a number: read as its leading digits, a FAILED file's
    // levels would change without a word. Every line that is not blanks, one
    // number, blanks is damage, in either section and on the count line
    // (" 43 " is the fourth QP line, line 43).
    const std::pair<const char*, QByteArray> junk[] = {
        {"x inside", " 8x5 "},
        {"letters behind", " 85junk "},
        {"a second number", " 33.5 34.1 "},
        {"a NUL byte inside", QByteArray(" 4\0"
                                         "3 ",
                                         5)},
        {"a NUL byte behind", QByteArray(" 43\0", 4)},
        {"a second point", " 1.2.3 "},
        {"a second comma", " 12,5,7 "},
        {"a sign behind", " 43- "},
        {"an exponent without digits", " 43e "},
        {"a unit", " 43 dBuV"},
        {"a stray CR", " 43 \r"},
    };
    for (const auto& [what, line] : junk) {
        cases.push_back({std::string("QP: ") + what,
                         QByteArray(good).replace("\r\n 43 \r\n", "\r\n" + line + "\r\n"),
                         "line 43: a QP value line holds more than a number: "});
    }
    cases.push_back({"PK: a second number", QByteArray(good).replace("\r\n-1.5 \r\n", "\r\n-1.5 2 \r\n"),
                     "line 34: a PK value line holds more than a number: \"-1.5 2 \""});
    cases.push_back({"count: 2x0000",
                     QByteArray(good).replace("PK-VALUES\r\n 5 \r\n", "PK-VALUES\r\n 5x0000 \r\n"),
                     "line 31: the count line after \"PK-VALUES\" holds more than a number: \" 5x0000 \""});
    // Header facts every sample time depends on, edited by hand into
    // something that is no period or no duration.
    for (const char* period :
         {"0", "-491.699", "abc", "", "2e6", "491.699 ms", "4.91699e2", "491:699", "491.699 [us"}) {
        const QByteArray line = QByteArray("MEASTIME : ") + period + " [us]";
        cases.push_back({line.toStdString(), QByteArray(good).replace("MEASTIME : 491.699 [us]", line),
                         "line 22: MEASTIME holds no sample period above 0 and up to 1000000 us: "});
    }
    for (const char* duration : {"abc", "-1:00:00", "1:60:00", "", "1:02", "1:02:05 h"}) {
        const QByteArray line = QByteArray("DURATION : ") + duration;
        cases.push_back({line.toStdString(), QByteArray(good).replace("DURATION : 1:02:05", line),
                         "line 23: DURATION holds no duration H:MM:SS: "});
    }
    cResultBuffer& b = Buffer();
    b.AppendPK(1);
    b.AppendPK(2);
    state->g_MeasSettings.Duration_h = 1;
    state->MeasStartText = "before";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(PathIn("bad.txt"), c.bytes);
        messages = ScriptedMessages{};
        messages.openPath = PathIn("bad.txt");
        tmp.CopyFrom(state->g_MeasSettings);
        b.LoadMeasurement(messages, wait, tmp);
        // Refused before the question about losing the current measurement.
        ASSERT_EQ(messages.shown.size(), 1u);
        const QString& text = messages.shown[0].text;
        const bool isType =
            std::string_view(c.message).find("line 1:") == 0 || std::string_view(c.what) == "27 hyphens" ||
            std::string_view(c.what) == "no PK-VALUES" || std::string_view(c.what) == "a label missing" ||
            std::string_view(c.what) == "truncated header";
        EXPECT_TRUE(text.startsWith(QString(isType ? type : damaged) + c.message)) << text.toStdString();
        EXPECT_EQ(b.PKFileLength(), 8);
        EXPECT_EQ(b.m_lngPKTraceIndex, 0);
        EXPECT_FALSE(state->g_MeasSettings.m_blnUseAlterAnalMeasTime);
        EXPECT_EQ(state->g_MeasSettings.Duration_h, 1);
        EXPECT_EQ(state->MeasStartText, "before");
        EXPECT_FALSE(b.m_ReportFacts.Loaded);
        EXPECT_FALSE(wait.visible);
        // The inspector refuses it with the same reason.
        const MeasurementFileInfo info = InspectMeasurementFile(PathIn("bad.txt"));
        EXPECT_TRUE(info.error.contains(QString(c.message).left(30))) << info.error.toStdString();
    }
    EXPECT_TRUE(reports.empty());

    // Blank lines at the very end are no damage, and no samples.
    WriteAll(PathIn("blank.txt"), good + "\r\n  \r\n");
    LoadFresh(PathIn("blank.txt"));
    EXPECT_EQ(PK().size(), 5u);
    EXPECT_EQ(QP().size(), 5u);

    // The forms of a sample period that load: the program writes a fraction
    // (491.699 us in the click mode); a comma and a missing unit are read too.
    for (const char* line : {"MEASTIME : 491.699 [us]", "MEASTIME : 491,699 [us]", "MEASTIME : 491.699",
                             "MEASTIME :  491.699  [us] "}) {
        SCOPED_TRACE(line);
        WriteAll(PathIn("period.txt"), QByteArray(good).replace("MEASTIME : 491.699 [us]", line));
        LoadFresh(PathIn("period.txt"));
        EXPECT_TRUE(Buffer().m_ReportFacts.Loaded);
        EXPECT_EQ(state->g_MeasSettings.ExactMeasTime_us(), 491.699);
    }
}

// The temporary folder removed during a run: the save reads the samples
// through the handles held open since the files were made, and writes every
// one. Sample files cut short under the run cannot give their samples: the
// save stops with the reason and writes nothing (never PK-VALUES 0 under the
// run's results).
TEST_F(MeasurementFileTest, SampleFilesRemovedOrCutShortDuringARun) {
    FillChannel1();
    ASSERT_TRUE(QFile::remove(Buffer().PKFilePath()));
    ASSERT_TRUE(QFile::remove(Buffer().QPFilePath()));
    Save(PathIn("gone.txt"));
    EXPECT_EQ(ReadAll(PathIn("gone.txt")), ReadAll(Data("measdata_saved.txt")));
    EXPECT_TRUE(reports.empty());

    cResultBuffer& cut = Buffer(2);
    for (float v : {30.0f, 31.0f, 32.0f, 33.0f, 34.0f}) {
        cut.AppendPK(v);
        cut.AppendQP(v);
    }
    Results(cut.m_TestResults).Verdict(kStatusFailed);
    ASSERT_TRUE(cut.FlushSamples().isEmpty());  // every sample in the files
    ASSERT_EQ(::truncate(QFile::encodeName(cut.PKFilePath()).constData(), 8), 0)
        << cut.PKFilePath().toStdString() << ": " << std::strerror(errno);
    messages.savePath = PathIn("cut.txt");
    EXPECT_FALSE(cut.SaveMeasurement(messages, wait));
    EXPECT_FALSE(QFile::exists(PathIn("cut.txt")));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].text.contains("gives 2 of its 5 samples")) << reports[0].text.toStdString();
    EXPECT_FALSE(wait.visible);
}

TEST_F(MeasurementFileTest, CancelsAndTheOverwriteQuestion) {
    FillChannel1();
    // Cancelled dialogs and a declined load do nothing.
    messages.savePath.reset();
    Buffer().SaveMeasurement(messages, wait);
    messages.answers = {kResultCancel};
    messages.openPath = Data("measdata_comma.txt");
    Buffer().LoadMeasurement(messages, wait, tmp);
    EXPECT_EQ(messages.dialogs.size(), 2u) << "the question comes after the file is chosen and checked";
    EXPECT_EQ(Buffer().PKFileLength(), 20);
    EXPECT_FALSE(Buffer().m_ReportFacts.Loaded);

    WriteAll(PathIn("exists.txt"), "keep");
    messages.answers = {kResultCancel};
    Save(PathIn("exists.txt"));
    EXPECT_EQ(ReadAll(PathIn("exists.txt")), "keep");
    EXPECT_EQ(messages.shown.back().text, "File already exists. Overwrite?");
    EXPECT_EQ(messages.shown.back().title, "Overwrite?");
    EXPECT_EQ(messages.shown.back().style, kMsgOkCancel | kMsgExclamation);
    messages.answers = {kResultOk};
    Save(PathIn("exists.txt"));
    EXPECT_TRUE(ReadAll(PathIn("exists.txt")).startsWith("REPORT FACTS\r\n"));
}

TEST_F(MeasurementFileTest, AnAbortedSaveLeavesTheFileThatWasThere) {
    FillChannel1();
    wait.abortOnShow = true;
    Save(PathIn("aborted.txt"));
    EXPECT_FALSE(QFile::exists(PathIn("aborted.txt")));
    WriteAll(PathIn("kept.txt"), "a good file");
    Save(PathIn("kept.txt"));
    EXPECT_EQ(ReadAll(PathIn("kept.txt")), "a good file");
    EXPECT_EQ(QDir(env.Path()).entryList({"kept*", "aborted*"}, QDir::Files), QStringList{"kept.txt"})
        << "no temporary file left beside it";
}

// A loaded file saved again keeps its own header texts, never the settings'
// placeholders: a customer's identification survives a re-analysis.
TEST_F(MeasurementFileTest, ReSavingALoadedFileKeepsItsHeaderTexts) {
    QByteArray bytes = ReadAll(Data("measdata_saved.txt"));
    bytes.replace("COMMENT : \r\n", "COMMENT : batch 7\r\n");
    WriteAll(PathIn("in.txt"), bytes);
    LoadFresh(PathIn("in.txt"));
    state->g_MeasSettings.m_strRH_CompanyName = "Company Name";
    Save(PathIn("out.txt"));
    const QByteArray out = ReadAll(PathIn("out.txt"));
    for (const char* line : {"COMPANY NAME : Lab North\r\n", "DEVICE NAME : Fridge X\r\n",
                             "OPERATOR : J. Doe\r\n", "OP.COND. : cooling\r\n", "COMMENT : batch 7\r\n",
                             "TIME (BEGINNING OF MEASUREMENT) : 13.12.2024 10:22:05\r\n"})
        EXPECT_TRUE(out.contains(line)) << line;
    // A new run writes the settings' texts again.
    Buffer().ResetBuffer();
    Buffer().AppendPK(30);
    Buffer().AppendQP(30);
    Save(PathIn("run.txt"));
    EXPECT_TRUE(ReadAll(PathIn("run.txt")).contains("COMPANY NAME : Company Name\r\n"));
}

TEST_F(MeasurementFileTest, BadValuesAndADurationPastFourHoursAreHandled) {
    QByteArray bytes = ReadAll(Data("measdata_comma.txt"));
    bytes.replace("DURATION : 0:00:02", "DURATION : 5:00:00");
    bytes.replace(" 47 \r\n", " 1,5e1 \r\n");
    WriteAll(PathIn("odd.txt"), bytes);
    LoadFresh(PathIn("odd.txt"));
    EXPECT_EQ(PK(), (std::vector<float>{45.3f, -2.5f, 15}));
    EXPECT_EQ(QP().size(), 3u);
    // Longer than the pages' 4:00:00 (record measures up to 9:59:59): the
    // test is the file's whole duration, not cut at 4:00:00.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(state->g_MeasSettings.GetMeasDuration_s(), 18000);
    EXPECT_EQ(state->ElapsedSeconds, 18000) << "the data time is the file's";
    EXPECT_TRUE(reports.empty());

    // A run that measured under a second is saved with DURATION 0:00:00: it
    // loads (the analysis says it has no data time).
    bytes.replace("DURATION : 5:00:00", "DURATION : 0:00:00");
    WriteAll(PathIn("short.txt"), bytes);
    messages = ScriptedMessages{};
    LoadFresh(PathIn("short.txt"));
    EXPECT_TRUE(Buffer().m_ReportFacts.Loaded);
    EXPECT_EQ(state->ElapsedSeconds, 0);
    EXPECT_EQ(PK().size(), 3u);
}

// Editors put a byte-order mark ahead of the first line of a file saved as
// UTF-8: it is no part of "REPORT FACTS".
TEST_F(MeasurementFileTest, AByteOrderMarkAtTheStartIsSkipped) {
    WriteAll(PathIn("bom.txt"), "\xEF\xBB\xBF" + ReadAll(Data("measdata_saved.txt")));
    LoadFresh(PathIn("bom.txt"));
    EXPECT_TRUE(Buffer().m_ReportFacts.Loaded) << messages.shown.front().text.toStdString();
    EXPECT_EQ(PK().size(), 5u);
    const MeasurementFileInfo info = InspectMeasurementFile(PathIn("bom.txt"));
    EXPECT_TRUE(info.error.isEmpty()) << info.error.toStdString();
    EXPECT_EQ(info.pkSamples, 5);
}

// A pipe would block the open until something writes to it, and then be read
// for ever: it is refused before it is opened, and nothing changes.
TEST_F(MeasurementFileTest, APipeIsRefusedAsNotARegularFile) {
    const QString fifo = PathIn("pipe.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Should the loader open it after all, a writer that comes and goes at
    // once ends the wait with an empty file, and the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        while (!done) {
            const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Buffer().AppendPK(3);
    messages.openPath = fifo;
    tmp.CopyFrom(state->g_MeasSettings);
    Buffer().LoadMeasurement(messages, wait, tmp);
    const MeasurementFileInfo info = InspectMeasurementFile(fifo);
    done = true;
    unblock.join();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The measurement file was not loaded:\r\npipe.txt, not a regular file");
    EXPECT_EQ(Buffer().PKFileLength(), 4);
    EXPECT_EQ(info.error, "not a regular file");
}

// The temporary folder fills up while a file is loaded: the load stops there
// with one message naming the folder and the system's reason, and nothing of
// the file stays to be analysed as if it were the whole measurement.
TEST_F(MeasurementFileTest, AWriteFaultWhileLoadingRefusesTheFileWithOneMessage) {
    FillChannel1();
    for (int i = 0; i < 30000; ++i) {
        Buffer().AppendPK(static_cast<float>(i % 100));
        Buffer().AppendQP(static_cast<float>(i % 50));
    }
    Save(PathIn("big.txt"));
    state = NewState();
    tmp.CopyFrom(state->g_MeasSettings);
    messages = ScriptedMessages{};
    messages.openPath = PathIn("big.txt");
    {
        FileSizeLimit full(50000);
        Buffer().LoadMeasurement(messages, wait, tmp);
    }
    ASSERT_EQ(messages.shown.size(), 2u) << "the question, then the refusal";
    EXPECT_EQ(messages.shown[1].text,
              "The measurement file was not loaded:\r\nbig.txt, the sample files in " +
                  QDir::toNativeSeparators(env.Path()) +
                  " cannot be written: " + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(messages.shown[1].title, "Error");
    EXPECT_TRUE(reports.empty()) << reports.front().text.toStdString();
    const cResultBuffer& b = Buffer();
    EXPECT_FALSE(b.m_ReportFacts.Loaded);
    EXPECT_EQ(b.PKFileLength(), 0);
    EXPECT_EQ(b.FileLength(cResultBuffer::Trace::QP), 0);
    EXPECT_EQ(b.intClickPosCnt(), 0);
    EXPECT_FALSE(wait.visible);
    // The next load, with room again, takes the whole file.
    messages = ScriptedMessages{};
    messages.openPath = PathIn("big.txt");
    Buffer().LoadMeasurement(messages, wait, tmp);
    EXPECT_EQ(Buffer().PKFileLength(), 30005 * 4);
}

// A load that does not succeed (aborted, the temporary folder full) leaves
// the measurement held before it and its sample files as they were, and no
// new sample file behind.
TEST_F(MeasurementFileTest, AnUnfinishedLoadKeepsTheHeldMeasurement) {
    FillChannel1();
    for (int i = 0; i < 30000; ++i) {
        Buffer().AppendPK(static_cast<float>(i % 100));
        Buffer().AppendQP(static_cast<float>(i % 50));
    }
    Save(PathIn("big.txt"));
    const std::vector<float> heldPk = PK(), heldQp = QP();
    const int32_t heldPoint = Buffer().m_lngPKTraceIndex;
    struct Case {
        const char* what;
        bool abort;
        rlim_t fileLimit;
    };
    for (const Case& c : {Case{"aborted", true, RLIM_INFINITY}, Case{"folder full", false, 50000}}) {
        SCOPED_TRACE(c.what);
        messages = ScriptedMessages{};
        messages.openPath = PathIn("big.txt");
        wait.abortOnShow = c.abort;
        tmp.CopyFrom(state->g_MeasSettings);
        {
            FileSizeLimit limit(c.fileLimit);
            Buffer().LoadMeasurement(messages, wait, tmp);
        }
        EXPECT_EQ(PK(), heldPk);
        EXPECT_EQ(QP(), heldQp);
        EXPECT_EQ(Buffer().m_lngPKTraceIndex, heldPoint);
        EXPECT_FALSE(Buffer().m_ReportFacts.Loaded);
        EXPECT_FALSE(wait.visible);
        EXPECT_EQ(QDir(env.Path()).entryList({"*.loading"}, QDir::Files), QStringList{});
        EXPECT_EQ(messages.shown.size(), c.abort ? 0u : 2u) << "an abort says nothing";
    }
    wait.abortOnShow = false;
}

// The PK and QP sections are read at once from a split near the middle of
// the values: a second "QP-VALUES" line there, or sections of very
// different length, are still read in the order of the file, and the
// loader says what the inspector says.
TEST_F(MeasurementFileTest, SectionsSplitAnywhereReadAsInFileOrder) {
    QByteArray head = ReadAll(Data("measdata_saved.txt"));
    head.truncate(head.indexOf("PK-VALUES\r\n"));
    auto values = [](int from, int count) {
        QByteArray v;
        for (int i = from; i < from + count; ++i)
            v += " " + QByteArray::number(i % 997) + ".5 \r\n";
        return v;
    };
    auto file = [&](const QByteArray& pk, const QByteArray& qp) {
        return head + "PK-VALUES\r\n----------------------------\r\n" + pk +
               "QP-VALUES\r\n----------------------------\r\n" + qp;
    };
    // A second heading in the middle of a long QP section: the split finds
    // it, not the first, and the PK section meets the first.
    QByteArray second = file(values(0, 10), values(0, 400000));
    second.insert(second.indexOf("\r\n", second.size() / 2) + 2, "QP-VALUES\r\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        int64_t samples;  // per section, when it loads
        float qpFirst;
        const char* damage;  // else the refusal
    };
    const Case cases[] = {
        {"sound", file(values(0, 40000), values(7, 40000)), 40000, 7.5f, nullptr},
        {"a count, no separators",
         head + "PK-VALUES\r\n 3 \r\n" + values(3, 3) + "QP-VALUES\r\n" + values(1, 3), 3, 1.5f, nullptr},
        {"empty sections", file({}, {}), 0, 0, nullptr},
        {"a second heading", second, 0, 0, "a QP value line holds no number: \"QP-VALUES\""},
        {"a short PK section", file(values(0, 10), values(0, 80000)), 0, 0,
         "the PK section holds 10 values and the QP section 80000"},
        {"a short QP section", file(values(0, 80000), values(0, 10)), 0, 0,
         "the PK section holds 80000 values and the QP section 10"},
        {"no QP section", head + "PK-VALUES\r\n" + values(0, 50000), 0, 0, "the QP section is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(PathIn("split.txt"), c.bytes);
        const MeasurementFileInfo info = InspectMeasurementFile(PathIn("split.txt"));
        messages = ScriptedMessages{};
        LoadFresh(PathIn("split.txt"));
        if (c.damage == nullptr) {
            EXPECT_TRUE(info.error.isEmpty()) << info.error.toStdString();
            EXPECT_TRUE(Buffer().m_ReportFacts.Loaded);
            EXPECT_EQ(static_cast<int64_t>(PK().size()), c.samples);
            EXPECT_EQ(static_cast<int64_t>(QP().size()), c.samples);
            if (c.samples > 0) {
                EXPECT_EQ(QP().front(), c.qpFirst);
            }
            continue;
        }
        ASSERT_EQ(messages.shown.size(), 1u);
        const QString& text = messages.shown[0].text;
        EXPECT_TRUE(text.contains(c.damage)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(info.error.mid(info.error.indexOf("line ")))) << info.error.toStdString();
        EXPECT_FALSE(Buffer().m_ReportFacts.Loaded);
    }
}

TEST_F(MeasurementFileTest, SaveAndLoadAllChannels) {
    for (int n = 1; n <= 4; ++n) {
        Buffer(n).AppendPK(static_cast<float>(n));
        Buffer(n).AppendQP(static_cast<float>(n));
    }
    messages.savePath = PathIn("all.txt");
    messages.answers = {kResultOk, kResultOk, kResultOk};
    SaveAllChannels(*state, messages, wait);
    EXPECT_EQ(messages.dialogs.size(), 4u);
    EXPECT_EQ(messages.dialogs[3], "Choose a path for saving measurement|Channel 4 Results");

    cMeasSettings t;
    t.CopyFrom(state->g_MeasSettings);
    messages.openPath = PathIn("all.txt");
    LoadAllChannels(*state, messages, wait, t);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Buffer(n).MapPK()[0], 4.0f) << n;
    auto notOne = [](const ScriptedMessages& m) {
        for (const auto& shown : m.shown) {
            if (shown.text.startsWith("The loaded files are not one measurement:")) return shown.text;
        }
        return QString();
    };
    EXPECT_TRUE(notOne(messages).isEmpty()) << "one measurement: no warning";

    // Files of different measurements: loaded, then the user is warned.
    QByteArray other = ReadAll(PathIn("all.txt"));
    const qsizetype at = other.indexOf("MEASTIME : ");
    other.replace(at, other.indexOf("\r\n", at) - at, "MEASTIME : 480 [us]");
    WriteAll(PathIn("other.txt"), other);
    struct Sequence : ScriptedMessages {
        std::vector<QString> paths;
        std::optional<QString> GetOpenFileName(const QString& t, const QString& f,
                                               const QString& i) override {
            ScriptedMessages::GetOpenFileName(t, f, i);
            return paths[dialogs.size() - 1];
        }
    } seq;
    seq.paths = {PathIn("all.txt"), PathIn("all.txt"), PathIn("other.txt"), PathIn("all.txt")};
    LoadAllChannels(*state, seq, wait, t);
    EXPECT_TRUE(
        notOne(seq).startsWith("The loaded files are not one measurement:\r\nMEASTIME 491.699 [us], "
                               "480 [us]\r\n"))
        << notOne(seq).toStdString();
}

TEST(PrintNumber, WritesSevenSignificantDigitsBetweenBlanks) {
    struct Row {
        float v;
        const char* text;
    };
    const Row rows[] = {{45.3f, " 45.3 "},  {-0.5f, "-0.5 "},          {0.0f, " 0 "},
                        {-0.0f, " 0 "},     {1234567.0f, " 1234567 "}, {12345678.0f, " 1.234568e+07 "},
                        {1e-5f, " 1e-05 "}, {99.999999f, " 100 "},     {0.1f, " 0.1 "}};
    for (const Row& r : rows) {
        std::string s;
        AppendPrintNumber(s, r.v);
        EXPECT_EQ(s, r.text);
    }
    std::string s;
    AppendPrintNumber(s, int64_t{28800000});
    EXPECT_EQ(s, " 28800000 ");
}

TEST(LeadingValue, ReadsTheLeadingNumberWithPointOrComma) {
    struct Row {
        const char* text;
        double v;
        bool ok;
    };
    const Row rows[] = {{" 45,3 ", 45.3, true}, {"-2.5", -2.5, true},   {" 1.5e+02 ", 150, true},
                        {"abc", 0, true},       {" - ", 0, true},       {"nan", 0, true},
                        {"inf", 0, true},       {"1e999", 0, false},    {"1e-999", 0, true},
                        {"4e38", 0, false},     {"12,5,7", 12.5, true}, {"+3", 3, true},
                        {"0x1p3", 0, true},     {"", 0, true}};
    for (const Row& r : rows) {
        bool ok = true;
        EXPECT_EQ(LeadingValue(r.text, ok), r.v) << r.text;
        EXPECT_EQ(ok, r.ok) << r.text;
    }
}

// The value lines themselves take a short path around the general reader:
// it must read them exactly as the program's one number reader does.
TEST(LeadingValue, ShortDecimalsReadAsTheSharedNumberReader) {
    std::vector<std::string> lines = {"0",
                                      "-0",
                                      "1.",
                                      "-.5",
                                      "123456789012345",
                                      "1234567890123456",
                                      "99999999.9999999",
                                      "0.000000000000001",
                                      "7,25 dB",
                                      "-3.5 x"};
    std::mt19937 rng(3);
    for (int i = 0; i < 100000; ++i) {
        std::string s = rng() % 3 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 16);
        const int point = static_cast<int>(rng() % (digits + 2));  // past the digits: none
        for (int d = 0; d < digits; ++d) {
            if (d == point) s += rng() % 2 ? '.' : ',';
            s += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 2) s += " dBuV";
        lines.push_back(s);
    }
    for (const std::string& line : lines) {
        bool ok = true;
        const double v = LeadingValue(line, ok);
        std::string pointed = line;
        if (const std::size_t comma = pointed.find(','); comma != std::string::npos) pointed[comma] = '.';
        const LeadingNumber n = ReadLeadingNumber(pointed);
        ASSERT_TRUE(ok) << line;
        ASSERT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(n.value)) << line;
    }
}

}  // namespace
}  // namespace tarvex::test

namespace tarvex::test {
namespace {

// Where the quick formatter hands over to the general one, or carries into
// one more digit: every float near those places against "%.7g".
TEST(PrintNumber, AgreesWithTheGeneralFormatAroundEveryLimit) {
    struct Row {
        float v;
        const char* text;
    };
    const Row rows[] = {{0.001f, " 0.001 "},
                        {std::nextafter(0.001f, 0.0f), " 0.0009999999 "},
                        {0.0012345678f, " 0.001234568 "},
                        {9999999.0f, " 9999999 "},
                        {1e7f, " 1e+07 "},
                        {9.9999995f, " 9.999999 "},
                        {9.99999999f, " 10 "},
                        {999999.94f, " 999999.9 "},
                        {999999.97f, " 1000000 "},
                        {33.8f, " 33.8 "},
                        {-33.8f, "-33.8 "},
                        {100.0f, " 100 "},
                        {1.0f, " 1 "},
                        {0.5f, " 0.5 "},
                        {8388608.0f, " 8388608 "},
                        {16777215.0f, " 1.677722e+07 "},
                        {1e-45f, " 1.401298e-45 "},
                        {3.4028235e38f, " 3.402823e+38 "},
                        {std::numeric_limits<float>::infinity(), " inf "},
                        {-std::numeric_limits<float>::infinity(), "-inf "},
                        {std::numeric_limits<float>::quiet_NaN(), " nan "}};
    for (const Row& r : rows) {
        std::string s;
        AppendPrintNumber(s, r.v);
        EXPECT_EQ(s, r.text) << r.v;
    }
    // Every float in a band around each power of ten the formatter covers,
    // both signs.
    for (float p = 0.001f; p <= 1e7f; p *= 10) {
        float v = std::nextafter(p, 0.0f);
        for (int k = 0; k < 20000; ++k)
            v = std::nextafter(v, 0.0f);
        for (int k = 0; k < 40000; ++k, v = std::nextafter(v, 1e30f)) {
            for (const float x : {v, -v}) {
                std::string s;
                AppendPrintNumber(s, x);
                char ref[40];
                std::snprintf(ref, sizeof ref, "%c%.7g ", x < 0 ? '-' : ' ', static_cast<double>(v));
                ASSERT_EQ(s, ref);
            }
        }
    }
}

// The fast formatter and reader agree with the general ones on many floats.
TEST(PrintNumber, AgreesWithTheGeneralFormatAndReadsBackOnRandomFloats) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits;
    std::uniform_real_distribution<float> level(-40.0f, 140.0f);
    for (int i = 0; i < 300000; ++i) {
        float v = i % 2 ? level(rng) : std::bit_cast<float>(bits(rng));
        if (!std::isfinite(v)) continue;
        std::string s;
        AppendPrintNumber(s, v);
        char ref[40];
        std::snprintf(ref, sizeof ref, "%.7g", static_cast<double>(std::fabs(v)));
        ASSERT_EQ(s.substr(1, s.size() - 2), ref) << v;
        bool ok = true;
        const double back = LeadingValue(s, ok);
        if (!ok) continue;  // beyond a float after rounding to 7 digits
        ASSERT_EQ(back, std::strtod(s.c_str(), nullptr)) << s;
    }
}

}  // namespace
}  // namespace tarvex::test
