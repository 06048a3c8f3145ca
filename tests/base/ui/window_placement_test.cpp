// Where windows open: the frame fitted into the screen's available area and
// the cascade beside the part of the main window kept clear; the status bar
// that ends a long message before its permanent field.
#include <QLabel>
#include <algorithm>

#include "WindowFixture.h"
#include "base/ui/StatusBar.h"
#include "base/ui/WindowPlacement.h"

using namespace tarvex;
using namespace tarvex::test;

TEST(WindowPlacement, FramesAreFittedIntoTheArea) {
    const QRect area(0, 0, 1366, 728);
    const struct {
        QRect frame, fitted;
    } rows[] = {
        {{100, 100, 600, 400}, {100, 100, 600, 400}},  // inside: unchanged
        {{900, 400, 600, 400}, {766, 328, 600, 400}},  // past the right and bottom: moved in
        {{-50, -20, 600, 400}, {0, 0, 600, 400}},      // past the left and top
        {{500, 500, 900, 800}, {466, 0, 900, 728}},    // taller than the area: shrunk to it
        {{10, 10, 1600, 1000}, {0, 0, 1366, 728}},     // larger both ways
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ui::FitInside(r.frame, area), r.fitted);
        EXPECT_TRUE(area.contains(ui::FitInside(r.frame, area)));
    }
}

TEST(WindowPlacement, CascadesKeepClearWhereThereIsRoomAndStayInside) {
    const QRect screen(0, 0, 1600, 1000);
    const QRect buttons(890, 60, 150, 640);  // the run buttons of a main window at the top left
    const QSize report(811, 618);
    // Beside the buttons: the part left of them is the larger that holds a report.
    for (int i = 0; i < 4; ++i) {
        const QRect r = ui::CascadeInside(report, screen, buttons, i);
        EXPECT_EQ(r.topLeft(), QPoint(std::min(30 * i, 79), 30 * i)) << i;  // 79 px of room across
        EXPECT_FALSE(r.intersects(buttons)) << i;
        EXPECT_TRUE(screen.contains(r)) << i;
    }
    // No room beside them: over them, but inside the screen.
    const QRect small(0, 0, 1000, 700);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(small.contains(ui::CascadeInside(report, small, buttons, i))) << i;
    // Larger than the screen: the screen.
    EXPECT_EQ(ui::CascadeInside(QSize(2000, 1200), screen, QRect(), 2), screen);
    // A screen that does not start at 0,0 (a second monitor, a panel on the left).
    const QRect second(1600, 40, 1366, 728);
    EXPECT_EQ(ui::CascadeInside(report, second, QRect(), 1).topLeft(), QPoint(1630, 70));
}

TEST(WindowPlacement, ALongStatusMessageEndsBeforeThePermanentField) {
    QWidget host;
    host.resize(520, 40);
    auto* bar = new ui::StatusBar(&host);
    bar->setGeometry(0, 0, 520, 28);
    auto* field = new QLabel(QStringLiteral("TCPIP::127.0.0.1::5025::SOCKET  \u00b7  lost"), bar);
    bar->addPermanentWidget(field);
    host.show();
    const QString message = QStringLiteral(
        "Acquisition stopped: the receiver at TCPIP::127.0.0.1::5025::SOCKET does not answer "
        "(VI_ERROR_CONN_LOST: the connection for the given session has been lost) (press Stop)");
    bar->showMessage(message);
    QApplication::processEvents();
    EXPECT_EQ(bar->currentMessage(), message);
    EXPECT_EQ(bar->toolTip(), message) << "the whole message as the tool tip";
    const QRect room = bar->MessageRect();
    EXPECT_LE(room.right(), field->geometry().left()) << "the field never covers the message";
    const QString shown = bar->ShownMessage();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown), room.width());
    // A short message is shown whole.
    bar->showMessage(QStringLiteral("Report written"));
    EXPECT_EQ(bar->ShownMessage(), "Report written");
}
