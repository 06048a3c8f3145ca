// The disturbance list of the window's table and `tarvex-cli list`: rows from
// the stored list with levels read from the samples, the rule texts, the
// filters, and sorting by value rather than by text.
#include <gtest/gtest.h>

#include "EvalFixture.h"
#include "evaluation/DisturbanceList.h"

namespace tarvex::test {
namespace {

class DisturbanceListTest : public EvalTest {
protected:
    // 20 s of samples at 500 us with five disturbances, Lq 70.
    void SetUp() override {
        EvalTest::SetUp();
        Trace t(40000);
        // 1: a 5 ms click whose QP goes on rising to 72 after it, then falls.
        t.Burst(2000, 10, 80, 60);
        for (int i = 0; i < 20; ++i)
            t.qp[2010 + i] = 60 + 0.6f * (i + 1);
        t.qp[2030] = 50;
        // 2 and 3: a switching pair; 4: a 600 ms group of 9.5 dBuV at the PK.
        t.Burst(10000, 30, 75, 65).Burst(11000, 30, 76, 65).Burst(20000, 40, 9.5f, 35);
        // 5: QP rising up to the end of the samples, past no other start.
        t.Burst(39000, 10, 90, 60);
        for (int i = 39010; i < 40000; ++i)
            t.qp[i] = 60 + (i - 39010) * 0.01f;
        Store(1, t);
        Buffer(1).FlushSamples();
        cResultBuffer& b = Buffer(1);
        b.AddClick(0, 2000, 5, 4000, 0);
        b.AddClick(2, 10000, 15, 485, 1);
        b.AddClick(2, 11000, 15, 4485, 0);
        b.AddClick(2, 20000, 20, 9500, 2);
        b.AddClick(3, 39000, 5, 0, 0);
        b.m_TestResults.m_dbl_Lq = 70;
        b.m_TestResults.m_blnValid = true;
        rows = ListDisturbances(b, 500);
    }
    std::vector<DisturbanceRow> rows;
};

TEST_F(DisturbanceListTest, RowsCarryTimesClassesLevelsAndRules) {
    ASSERT_EQ(rows.size(), 5u);
    const QStringList expected[] = {
        {"1", "0:00:01.000", "5.0", "Click <= 10 ms", "80.0", "72.0", "yes", ""},
        {"2", "0:00:05.000", "15.0", "Click > 20 ms", "75.0", "65.0", "no",
         "Switching pair (refrigerator rule)"},
        {"3", "0:00:05.500", "15.0", "Click > 20 ms", "76.0", "65.0", "no",
         "Switching pair (refrigerator rule)"},
        {"4", "0:00:10.000", "20.0", "Click > 20 ms", "9.5", "35.0", "no", "600 ms rule"},
        {"5", "0:00:19.500", "5.0", "Continuous", "90.0", "69.9", "no", ""},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < kDistColumns; ++c)
            cells << DisturbanceCell(rows[r], c);
        EXPECT_EQ(cells, expected[r]) << "row " << r + 1;
    }
    EXPECT_EQ(rows[0].samples, 10);
    EXPECT_DOUBLE_EQ(rows[4].start_s, 19.5);
}

TEST_F(DisturbanceListTest, WithoutResultsNothingIsAboveLqAndMisrepresentationMarksTheRest) {
    Buffer(1).m_TestResults.m_blnValid = false;
    for (const DisturbanceRow& r : ListDisturbances(Buffer(1), 500))
        EXPECT_FALSE(r.aboveLq);
    Buffer(1).m_TestResults.m_blnValid = true;
    Buffer(1).m_TestResults.m_blnMisrepresent = true;
    const auto marked = ListDisturbances(Buffer(1), 500);
    EXPECT_EQ(marked[0].rule, DisturbanceRule::Misrepresented);
    EXPECT_EQ(marked[1].rule, DisturbanceRule::SwitchingPair);  // a rule used says more
}

TEST_F(DisturbanceListTest, FiltersAndSortingByValue) {
    DisturbanceTableModel model;
    model.SetRows(rows);
    DisturbanceFilterModel shown;
    shown.setSourceModel(&model);
    auto numbers = [&] {
        QStringList n;
        for (int r = 0; r < shown.rowCount(); ++r)
            n << shown.index(r, kDistNumber).data().toString();
        return n.join(QLatin1Char(' '));
    };
    // "9.5" sorts below "75.0" as a level, not after it as a text.
    shown.sort(kDistPK, Qt::AscendingOrder);
    EXPECT_EQ(numbers(), "4 2 3 1 5");
    shown.sort(kDistQP, Qt::DescendingOrder);
    EXPECT_EQ(numbers(), "1 5 2 3 4");
    shown.sort(kDistStart, Qt::AscendingOrder);
    shown.SetFilter({.exceptionsOnly = true});
    EXPECT_EQ(numbers(), "2 3 4");
    shown.SetFilter({.aboveLqOnly = true});
    EXPECT_EQ(numbers(), "1");
    shown.SetFilter({.exceptionsOnly = true, .aboveLqOnly = true});
    EXPECT_EQ(numbers(), "");
}

}  // namespace
}  // namespace tarvex::test
