// Every window of the program opens wholly on the screen that holds the
// main window: the four report windows after an analysis (cascaded, clear
// of the run buttons where there is room), the disturbance detail, a flow
// diagram, the dialogs of the menus, and again where the user left them.
// ctest runs these on 1366x768 and 1600x1000 offscreen screens as well
// (WindowsOnScreen.* with tests/fixtures/screen_*.json).
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <map>
#include <string>

#include "WindowFixture.h"
#include "base/ui/WindowPlacement.h"
#include "data/ResultBuffer.h"
#include "reports/ui/ReportWindows.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

std::string Text(const QRect& r) {
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y())
        .toStdString();
}

class WindowsOnScreen : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ui::ForgetWindowPlaces();
        area = QGuiApplication::primaryScreen()->availableGeometry();
        // The offscreen platform's own screen (800x600) is smaller than the
        // program's windows; ctest runs these on real sizes.
        if (area.width() < 1280 || area.height() < 720)
            GTEST_SKIP() << "a screen below 1280x720 (ctest runs this on 1366x768 and 1600x1000)";
    }

    // The four-channel test set loaded and analysed with "Start Analysis":
    // the analysis opens the four report windows.
    void Analysed() {
        Open(true);
        static_cast<ui::ReportWindows&>(*window->Reports()).SetPrinterInstalled([] { return false; });
        for (int32_t n = 1; n <= 4; ++n) {
            const QString to =
                temp.filePath(QStringLiteral("Lab_ch%1_%2kHz.txt")
                                  .arg(n)
                                  .arg(state.g_MeasSettings.GetChannelMeasSetting(n).Frequency_kHz()));
            ASSERT_TRUE(QFile::copy(QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse4_ch%1.txt").arg(n), to));
        }
        messages.openPath =
            temp.filePath(QStringLiteral("Lab_ch1_%1kHz.txt")
                              .arg(state.g_MeasSettings.GetChannelMeasSetting(1).Frequency_kHz()));
        Control<QAction>("load_set_menu")->trigger();
        Click(Control<QPushButton>("cmdStartAnalysis"));
        QApplication::processEvents();
    }

    std::vector<QWidget*> Shown(const char* objectName = nullptr) const {
        std::vector<QWidget*> shown;
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget* w : tops) {
            if (!w->isVisible() || (w->windowType() & Qt::Popup) == Qt::Popup) continue;
            if (objectName == nullptr || w->objectName() == QLatin1String(objectName)) shown.push_back(w);
        }
        return shown;
    }

    // Every shown window lies wholly inside the available screen.
    void ExpectAllInside(const char* when) {
        for (const QWidget* w : Shown()) {
            EXPECT_TRUE(area.contains(w->frameGeometry()))
                << when << ": " << w->objectName().toStdString() << " " << w->windowTitle().toStdString()
                << " at " << Text(w->frameGeometry()) << " outside " << Text(area);
        }
    }

    QRect Global(const QWidget* w) const { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

    QRect area;
};

}  // namespace

TEST_F(WindowsOnScreen, EveryWindowOpensInsideTheScreenAndCascades) {
    Analysed();
    ExpectAllInside("after the analysis");

    // Four report windows, each at a place of its own, the run buttons in
    // view where the screen has room beside them.
    const std::vector<QWidget*> reports = Shown("ReportWindow");
    ASSERT_EQ(reports.size(), 4u);
    std::map<std::pair<int, int>, int> places;
    for (const QWidget* r : reports)
        ++places[{r->frameGeometry().x(), r->frameGeometry().y()}];
    EXPECT_EQ(places.size(), 4u);
    const QRect buttons = Global(Control<QWidget>("buttonColumn"));
    if (buttons.left() - area.left() >= reports[0]->frameGeometry().width() + 3 * 30) {
        for (const QWidget* r : reports)
            EXPECT_FALSE(r->frameGeometry().intersects(buttons))
                << r->windowTitle().toStdString() << " " << Text(r->frameGeometry());
    }

    // The detail of a disturbance and a flow diagram.
    ASSERT_GT(state.g_ResultBuffer[1]->intClickPosCnt(), 0);
    window->Reports()->ShowDisturbance(1, 0);
    ASSERT_EQ(Shown("DisturbanceDetailWindow").size(), 1u);
    Click(Find<QPushButton>(*reports[0], "cmdFlow"));
    ASSERT_EQ(Shown("frmFlowDiagram").size(), 1u);
    window->ShowDebugInfo();
    QApplication::processEvents();
    ExpectAllInside("with the detail, a flow diagram and the debug window");

    // The dialogs of the menus and buttons, each checked while it is up.
    for (const char* item : {"mnu_settings", "mnuReportHeader", "mnuReportSettings", "mnuReportSummary"}) {
        SCOPED_TRACE(item);
        bool seen = false;
        WhenModal([&](QWidget* dialog) {
            seen = true;
            EXPECT_TRUE(area.contains(dialog->frameGeometry()))
                << dialog->objectName().toStdString() << " at " << Text(dialog->frameGeometry())
                << " outside " << Text(area);
            if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
        });
        ASSERT_TRUE(Control<QAction>(item)->isEnabled());
        Control<QAction>(item)->trigger();
        EXPECT_TRUE(seen);
    }
}

TEST_F(WindowsOnScreen, WindowsOpenAgainWhereTheUserLeftThem) {
    Analysed();
    std::vector<QWidget*> reports = Shown("ReportWindow");
    ASSERT_EQ(reports.size(), 4u);
    window->Reports()->ShowDisturbance(1, 0);
    ASSERT_EQ(Shown("DisturbanceDetailWindow").size(), 1u);
    QWidget* detail = Shown("DisturbanceDetailWindow")[0];

    // The user moves a report and the detail a little (towards the middle of
    // the screen, so that they stay on it), then closes both.
    const auto inwards = [this](const QWidget* w, int by) {
        const QPoint d = area.center() - w->frameGeometry().center();
        return w->frameGeometry().topLeft() + QPoint(d.x() < 0 ? -by : by, d.y() < 0 ? -by : by);
    };
    QWidget* second = reports[1];
    const QPoint reportAt = inwards(second, 7);
    const QPoint detailAt = inwards(detail, 5);
    second->move(reportAt);
    detail->move(detailAt);
    QApplication::processEvents();
    QTest::keyClick(second, Qt::Key_Escape);
    QTest::keyClick(detail, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(Shown("DisturbanceDetailWindow").empty()) << "Esc closes the detail";

    // Opened again: where they were left (the detail is a new window).
    Click(Control<QPushButton>("cmdReport"));
    window->Reports()->ShowDisturbance(1, 1 % state.g_ResultBuffer[1]->intClickPosCnt());
    QApplication::processEvents();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->frameGeometry().topLeft(), reportAt);
    ASSERT_EQ(Shown("DisturbanceDetailWindow").size(), 1u);
    EXPECT_EQ(Shown("DisturbanceDetailWindow")[0]->frameGeometry().topLeft(), detailAt);
    ExpectAllInside("opened again");
}
