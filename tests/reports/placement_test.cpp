// The report windows' titles and where they open beside the main window's graph.
#include <gtest/gtest.h>

#include "reports/ReportPlacement.h"
#include "settings/MeasSettings.h"

using namespace tarvex;

TEST(ReportPlacement, TitlesNameChannelAndFrequency) {
    cMeasSettings s;
    s.MCM = true;
    s.SetToDefault();
    EXPECT_EQ(ChannelWindowTitle("Print test report", s, 2),
              "Print test report - Channel 2, " + s.GetChannelMeasSetting(2).Frequency_String());
    EXPECT_EQ(ChannelWindowTitle("Flow diagram", s, 5), "Flow diagram");
    EXPECT_EQ(ChannelWindowTitle("Flow diagram", s, 0), "Flow diagram");
}

TEST(ReportPlacement, BesideTheGraphWhereThereIsRoomElseAsFarRightAsTheWindowFits) {
    const QRect graph(10, 60, 800, 450);
    const QSize window(700, 600);
    struct Row {
        QRect screen;
        int channel;
        QPoint at;
    };
    const Row rows[] = {
        {{0, 0, 2560, 1440}, 1, {818, 60}},
        {{0, 0, 2560, 1440}, 4, {890, 132}},
        // A narrow screen: the window keeps to its right edge, staggered leftwards.
        {{0, 0, 1280, 800}, 1, {508, 60}},
        {{0, 0, 1280, 800}, 4, {580, 132}},
        // Taller than the screen has room for below the graph: lifted.
        {{0, 0, 2560, 640}, 4, {890, 40}},
        // Smaller than the window: its top left corner.
        {{0, 0, 600, 500}, 2, {0, 0}},
    };
    for (const Row& r : rows) {
        const QPoint at = ReportWindowPosition(graph, window, r.screen, r.channel);
        EXPECT_EQ(at, r.at) << r.screen.width() << "x" << r.screen.height() << " channel " << r.channel;
        if (r.screen.width() >= graph.right() + window.width() + 100) {
            EXPECT_FALSE(QRect(at, window).intersects(graph));
        }
    }
}
