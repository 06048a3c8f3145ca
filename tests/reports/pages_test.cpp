// The detailed report's pages as a PDF: the disturbance pages (three to a
// page, "Page 2" first, the text blocks, the graph with its limit line and
// traces) and the order of the pages, read back with pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "FakeWaitWindow.h"
#include "PdfReader.h"
#include "TempEnv.h"
#include "TestResultsBuilder.h"
#include "data/ResultBuffer.h"
#include "reports/ReportPage.h"
#include "reports/ReportPrint.h"
#include "state/ProgramState.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// One disturbance as passed to AddClick: type, start sample, duration and separation in ms, and a
// rule number. In these tests rule 2 prints as the 600ms rule, rule 1 as the Fridge rule and rule
// 0 as none.
struct Disturbance {
    uint8_t type;
    int32_t position;
    float duration, separation;
    int32_t rule;
};

class DisturbancePagesTest : public ::testing::Test {
protected:
    // One channel at 500 µs per sample, m_FDType 2, a company name and a start text for the page
    // header, and channel 1's results marked valid. The test fails at once without the Poppler
    // tools, since every test reads the PDF back with them.
    void SetUp() override {
        if (!HasPoppler()) FAIL() << "pdftotext and pdftoppm are needed (scripts/install-deps)";
        auto& s = state.g_MeasSettings;
        s.SetToDefault();
        s.ResizeChannels(1);
        s.SetExactMeasTime_us(500);
        s.m_FDType = 2;
        s.m_strRH_CompanyName = QStringLiteral("Acme Test Lab");
        state.TempFolder = env.Path();
        state.MeasStartText = QStringLiteral("01.02.2025 09:00:00");
        MakeResultBuffers(state);
        Results(Buffer().m_TestResults).Valid();
    }
    // Result buffers are indexed by channel number, so this is channel 1.
    cResultBuffer& Buffer() { return *state.g_ResultBuffer[1]; }

    // `count` samples at the floor, a PK burst of 40 samples at 80 dBuV (QP
    // 70) where each disturbance starts.
    void Samples(int32_t count, const std::vector<Disturbance>& list) {
        // Both traces are built in full first, so bursts of nearby disturbances just overlap; a
        // burst is cut off at `count`. For example, a disturbance at 1000 sets samples 1000 to
        // 1039 to PK 80 and QP 70, and the rest stay at 30. The samples are then appended in PK/QP
        // pairs.
        std::vector<float> pk(static_cast<size_t>(count), 30), qp(static_cast<size_t>(count), 30);
        for (const Disturbance& d : list) {
            for (int32_t i = d.position; i < d.position + 40 && i < count; ++i) {
                pk[static_cast<size_t>(i)] = 80;
                qp[static_cast<size_t>(i)] = 70;
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            Buffer().AppendPK(pk[static_cast<size_t>(i)]);
            Buffer().AppendQP(qp[static_cast<size_t>(i)]);
        }
        Buffer().SetintClickPosCnt(0);
        for (const Disturbance& d : list)
            Buffer().AddClick(d.type, d.position, d.duration, d.separation, d.rule);
    }

    // The pages of channel 1 in a PDF: their text.
    QStringList Print(DetailedPrintOptions options) {
        // Prints channel 1 to report.pdf with a fixed company and verdict label. The writer and
        // the document live in the inner scope, so both are destroyed before PdfPages reads the
        // file back, one text per page.
        cDetailedReport report;
        report.m_lngResultIndex = 1;
        report.header.company = QStringLiteral("Acme Test Lab");
        report.RepWinResultLabel = QStringLiteral("PASSED");
        {
            auto writer = NewPdfWriter(Path(), QStringLiteral("test"));
            PagedReportDocument doc(*writer);
            EXPECT_TRUE(doc.Begun());
            EXPECT_TRUE(PaintDetailedReport(doc, report, state, options));
        }
        return PdfPages(Path());
    }
    // Only the disturbance pages, with the test-results page off. `mode` 1 prints every
    // disturbance and 2 only the exceptions, as the tests use them.
    static DetailedPrintOptions Pages(int32_t mode) {
        DetailedPrintOptions o;
        o.testResults = false;
        o.mode = mode;
        return o;
    }
    QString Path() const { return dir.filePath(QStringLiteral("report.pdf")); }

    TempEnv env;
    QTemporaryDir dir;
    cProgramState state;
};

// n disturbances of type 0 without a rule, 4000 samples apart from sample 1000. At 500 µs per
// sample, 4000 samples are 2000 ms, which is the 5 ms pulse plus its 1995 ms separation. With n =
// 7 the last burst ends at 25040, inside the 30000 samples.
std::vector<Disturbance> Spread(int n) {
    std::vector<Disturbance> list;
    for (int i = 0; i < n; ++i)
        list.push_back({0, 1000 + 4000 * i, 5, 1995, 0});
    return list;
}

}  // namespace

// The pages begin at "Page 2" and hold three graphs each. Each graph is counted by the text "dBuV
// 100" it adds. 7 disturbances give pages of 3, 3 and 1. 6 give a third page with no graph,
// because a page follows every third. 0 still prints one page.
TEST_F(DisturbancePagesTest, ThreeToAPageFromPageTwoWithAPageAfterEveryThird) {
    const struct {
        int disturbances;
        std::vector<int> graphsPerPage;
    } cases[] = {{7, {3, 3, 1}}, {6, {3, 3, 0}}, {2, {2}}, {0, {0}}};
    for (const auto& c : cases) {
        // SetUp runs again by hand, so each case starts from the fixture's settings and buffers.
        SetUp();
        Samples(30000, Spread(c.disturbances));
        const QStringList pages = Print(Pages(1));
        ASSERT_EQ(pages.size(), static_cast<int>(c.graphsPerPage.size())) << c.disturbances;
        for (int i = 0; i < pages.size(); ++i) {
            const QString text = Folded(pages[i]);
            EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(i + 2))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Acme Test Lab")));
            EXPECT_TRUE(text.contains(QStringLiteral("01.02.2025 09:00:00")));
            EXPECT_EQ(text.count(QStringLiteral("dBuV 100")), c.graphsPerPage[static_cast<size_t>(i)])
                << c.disturbances << " page " << i;
        }
    }
}

TEST_F(DisturbancePagesTest, TextBlocksSeparationRuleAndRules) {
    // The separation is shown when duration plus separation is at most 450 ms. Of the four, the
    // first three fall on the first page and the fourth on the second, so "Separation =" appears
    // exactly twice on the first.
    Samples(30000, {{1, 1000, 10.99f, 439.0f, 0},   // 449.99 ms: separation shown
                    {1, 5000, 20.0f, 430.5f, 0},    // 450.5 ms: not shown
                    {2, 9000, 50.0f, 400.0f, 2},    // exactly 450 ms: shown
                    {0, 13000, 5.0f, 100.0f, 1}});  // the last one: never
    const QStringList pages = Print(Pages(1));
    ASSERT_EQ(pages.size(), 2);
    const QString first = Folded(pages[0]);
    const QString second = Folded(pages[1]);
    EXPECT_TRUE(first.contains(QStringLiteral("Click (> 10ms, <= 20ms)")));
    // 10.99 ms rounded to 0.1 ms, as the disturbance table shows it.
    EXPECT_TRUE(first.contains(QStringLiteral("Pulse Duration = 11 ms"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Separation = 439 ms")));
    EXPECT_TRUE(first.contains(QStringLiteral("Separation = 400 ms")));
    EXPECT_FALSE(first.contains(QStringLiteral("Separation = 430.5 ms")));
    EXPECT_EQ(first.count(QStringLiteral("Separation =")), 2);
    EXPECT_TRUE(first.contains(QStringLiteral("(600ms Rule used)")));
    EXPECT_TRUE(second.contains(QStringLiteral("Click (<= 10ms)")));
    EXPECT_TRUE(second.contains(QStringLiteral("(Fridge Rule used)")));
    EXPECT_FALSE(second.contains(QStringLiteral("Separation =")));
    // The 600 ms rule's long form spans 2000 samples (1 s), the others 1000.
    EXPECT_TRUE(first.contains(QStringLiteral("/0.0500 s")));
    EXPECT_TRUE(first.contains(QStringLiteral("/0.1000 s")));

    // Exceptions only: the two with a rule; none with a rule: the header alone.
    const QStringList exceptions = Print(Pages(2));
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_EQ(Folded(exceptions[0]).count(QStringLiteral("dBuV 100")), 2);
    EXPECT_FALSE(Folded(exceptions[0]).contains(QStringLiteral("Pulse Duration = 11 ms")));
}

TEST_F(DisturbancePagesTest, ExceptionsOnlyWithoutRulesPrintsThePageHeaderAlone) {
    // Spread gives every disturbance rule 0, so nothing qualifies and the page has no graph. Not
    // even "dBuV" appears, checked on the unfolded text.
    Samples(30000, Spread(4));
    const QStringList pages = Print(Pages(2));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(Folded(pages[0]).contains(QStringLiteral("Page 2")));
    EXPECT_EQ(pages[0].count(QStringLiteral("dBuV")), 0);
}

TEST_F(DisturbancePagesTest, RepetitiveIgnitersListTheTwoCriticalDisturbances) {
    // With repetitive igniters the exceptions mode shows two critical disturbances. One is the
    // longest, the type 1 at 15 ms. The other is the fourth, which has both the smallest
    // separation (300 ms) and the smallest duration plus separation (306 ms, against 905, 708 and
    // 815).
    state.g_MeasSettings.m_blnRepetitiveIgniters = true;
    Samples(30000,
            {{0, 1000, 5, 900, 0}, {0, 5000, 8, 700, 0}, {1, 9000, 15, 800, 0}, {0, 13000, 6, 300, 0}});
    const QStringList pages = Print(Pages(2));
    ASSERT_EQ(pages.size(), 1);
    const QString text = Folded(pages[0]);
    EXPECT_EQ(text.count(QStringLiteral("dBuV 100")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Longest Disturbance")));
    EXPECT_TRUE(text.contains(QStringLiteral("Pulse Duration = 15 ms")));
    EXPECT_TRUE(text.contains(QStringLiteral("Shortest Dist. Sequence")));
    EXPECT_TRUE(text.contains(QStringLiteral("Pulse Duration = 6 ms")));
}

TEST_F(DisturbancePagesTest, GraphTimesLimitLineAndTraces) {
    // Start 1000: drawn from sample 900 with the pre-trigger; the time of the
    // second PK sample read (902 x 500 us) to 1000 samples later.
    Samples(30000, {{0, 1000, 20, 1000, 0}});
    const QStringList pages = Print(Pages(1));
    ASSERT_EQ(pages.size(), 1);
    const QString text = Folded(pages[0]);
    // At 500 µs per sample, 902 samples are 451 ms, shown as 0.45 s, and 1902 samples are 951 ms,
    // shown as 0.95 s.
    EXPECT_TRUE(text.contains(QStringLiteral("0.45 s"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("0.95 s")));

    // At 200 dpi a twip is 1/7.2 pixel; the page starts at the 360-twip margin.
    const QImage page = PdfPageImage(Path(), 1, 200);
    ASSERT_FALSE(page.isNull());
    // Converts a twip position on the page to a pixel, adding the margin first. For example,
    // px(6000) = 6360 / 7.2 = 883.
    auto px = [](double twips) { return static_cast<int>((twips + kPrintMargin) / 7.2); };
    // The graph runs from 2100 twips (100 dBuV) down to 5100 twips (0 dBuV), at 30 twips per dB.
    // 66 dBuV therefore lies at 5100 − 1980 = 3120 twips, which is pixel 483 after the margin.
    const int limitY = px(2100 + 3000 - 66 * 30);
    // Counts red pixels in a 7-row band around that line, between 6000 and 9000 twips across.
    EXPECT_GT(CountColour(page, QColor(255, 0, 0), QRect(px(6000), limitY - 3, px(9000) - px(6000), 7)), 300)
        << "the red limit line at 66 dBuV";
    const QRect graph(px(2400), px(2100), px(10000) - px(2400), px(5100) - px(2100));
    // The QP trace covers the PK trace on the floor; the burst shows both.
    EXPECT_GT(CountColour(page, QColor(0, 0, 255), graph), 30) << "the PK trace";
    EXPECT_GT(CountColour(page, QColor(0, 128, 0), graph, 50), 100) << "the QP trace";
    EXPECT_GT(CountColour(page, QColor(255, 0, 255), graph), 10) << "the pre-trigger marker";
}

TEST_F(DisturbancePagesTest, PagesInOrderAndNothingWithoutAResult) {
    Samples(30000, Spread(1));
    // mode 1 with the flow diagram and the default test-results page gives three pages: test
    // results, one disturbance page, and the flow diagram, recognised by the standard's title.
    DetailedPrintOptions all;
    all.mode = 1;
    all.flowDiagram = true;
    QStringList pages = Print(all);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(Folded(pages[0]).contains(QStringLiteral("Page 1")));
    EXPECT_TRUE(Folded(pages[0]).contains(QStringLiteral("Test report")));
    EXPECT_TRUE(Folded(pages[1]).contains(QStringLiteral("Page 2")));
    EXPECT_TRUE(Folded(pages[2]).contains(QStringLiteral("CISPR 14-1 Ed. 7 (2020)")));

    // Without a valid result, the output is a single page with no text.
    Buffer().m_TestResults.m_blnValid = false;
    pages = Print(all);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].trimmed().isEmpty());
}

TEST_F(DisturbancePagesTest, AbortInTheWaitWindowStopsThePages) {
    // Enough disturbances for the pages to let events run at least once.
    std::vector<Disturbance> many(3000, {0, 1000, 5, 1995, 0});
    Samples(4000, many);
    FakeWaitWindow wait;
    wait.abort = true;
    auto writer = NewPdfWriter(Path(), QStringLiteral("test"));
    PagedReportDocument doc(*writer);
    cDetailedReport report;
    report.m_lngResultIndex = 1;
    EXPECT_FALSE(PaintDetailedReport(doc, report, state, Pages(1), &wait));
    EXPECT_GT(wait.events, 0);
    ASSERT_FALSE(wait.progress.empty());
    EXPECT_LT(wait.progress.back(), 100);
}
