// What the main window shows of a measurement outside a run: the end graph
// on the "Trace" page with the settings just edited, and the upper-quartile
// drawing of the result grid.
#include <QCheckBox>
#include <QImage>
#include <QLabel>

#include "WindowFixture.h"
#include "graphs/ui/GraphPanel.h"
#include "run/ui/ResultStrip.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

constexpr int kChannelPage = 2;

// Pure red pixels on the picture's row of `level` (one row either side).
int LimitPixels(const QImage& picture, double level) {
    const int y = static_cast<int>(std::lround(picture.height() * (1.0 - level / 100.0)));
    int most = 0;
    for (int row = std::max(0, y - 1); row <= std::min(picture.height() - 1, y + 1); ++row) {
        int n = 0;
        for (int x = 0; x < picture.width(); ++x)
            n += picture.pixel(x, row) == qRgb(255, 0, 0) ? 1 : 0;
        most = std::max(most, n);
    }
    return most;
}

// Dark pixels between two neighbouring value cells of the grid, on the
// height of `row`'s cell: what the drawing puts into the gap.
int InkBetween(ui::ResultStrip& grid, const char* row, int left) {
    const QImage image = grid.grab().toImage();
    const QLabel* a = GridLabel(grid, row, left);
    const QLabel* b = GridLabel(grid, row, left + 1);
    const int from = a->mapTo(&grid, QPoint(a->width(), 0)).x() + 1;
    const int to = b->mapTo(&grid, QPoint(0, 0)).x() - 1;
    const int y = a->mapTo(&grid, QPoint(0, a->height() / 2)).y();
    int n = 0;
    for (int x = from; x < to; ++x)
        n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

}  // namespace

// Selecting the "Trace" page redraws the end graph with what the pages
// just took over: the limit line at the new limit, the new frequency in
// the legend.
TEST_F(WindowTest, TheTracePageDrawsWithTheSettingsJustEdited) {
    Open(false);
    messages.openPath = TARVEX_TEST_DATA_DIR "/measdata_saved.txt";
    Control<QAction>("load_menu")->trigger();
    ASSERT_EQ(Control<QTabWidget>("TabMain")->currentIndex(), ui::MeasurementWindow::kTraceTab);
    const double before = state.g_MeasSettings.GetChannelMeasSetting(1).Limit_dBuV;
    ASSERT_NE(before, 30);
    const int width = window->Graph().PictureImage().width();
    ASSERT_GT(LimitPixels(window->Graph().PictureImage(), before), width * 9 / 10);

    ClickTab(kChannelPage);
    Type(Control<QLineEdit>("txtL"), "30");
    Type(Control<QLineEdit>("txtFrequency"), "200");
    ClickTab(ui::MeasurementWindow::kTraceTab);
    EXPECT_TRUE(messages.shown.size() <= 1u) << "only Load's question";
    const QImage& picture = window->Graph().PictureImage();
    EXPECT_GT(LimitPixels(picture, 30), width * 9 / 10);
    EXPECT_LT(LimitPixels(picture, before), width / 10) << "the old limit line is gone";
    const auto* legend = window->findChild<QLabel*>(QStringLiteral("traceBoxesChannel_1"));
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->text().contains("200 kHz")) << legend->text().toStdString();
}

// The upper-quartile drawing shows only with four channels under
// interpretation 2 (Ed. 5 and 6): the last row's caption is empty then, and
// labels and arrows say that channels 3 and 4 hold a maximum number taken
// from channel 2's clicks, with channel 2's click rate.
TEST_F(WindowTest, TheUpperQuartileDrawingOfFourChannelsUnderInterpretationTwo) {
    const struct {
        bool fourChannel;
        const char* fdType;
        bool shown;
    } cases[] = {{true, "1", true}, {true, "0", true}, {true, "2", false}, {false, "1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fourChannel ? "four channels, FD_Type " : "one channel, FD_Type ") +
                     c.fdType);
        Store("MeasSettings", "FD_Type", c.fdType);
        Open(c.fourChannel);
        ui::ResultStrip& strip = window->Strip();
        QApplication::processEvents();
        EXPECT_EQ(strip.UpperQuartileDrawingShown(), c.shown);
        EXPECT_EQ(window->ResultsPage().UpperQuartileDrawingShown(), c.shown);
        for (const char* name : {"lblQuart2_", "lblClicksLqPercMCM2_", "lblMaxNrAllClicks2_"}) {
            const QLabel* l = Find<QLabel>(strip, QString::fromLatin1(name));
            EXPECT_EQ(l->isVisible(), c.shown) << l->objectName().toStdString();
        }
        EXPECT_EQ(Find<QLabel>(strip, "lblClicksGreateLqPC2")->text().isEmpty(), c.shown);
        if (!c.fourChannel) continue;
        // Channel 2's click rate on to channel 3's; its clicks down the gap
        // beside channel 3's rows to the maximum.
        EXPECT_EQ(InkBetween(strip, "lblClickRate", 2) > 0, c.shown);
        EXPECT_EQ(InkBetween(strip, "lblContDist", 2) > 0, c.shown);
        EXPECT_EQ(InkBetween(strip, "lblClicksGreateLqPC", 3) > 0, c.shown);
        EXPECT_EQ(InkBetween(strip, "lblClickRate", 1), 0) << "nothing between channels 1 and 2";
    }
}
