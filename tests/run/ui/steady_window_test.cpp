// A window that stays still and whose controls agree: the button column and
// the grid columns keep their widths whatever the run shows, the status
// message is never covered by the receiver field (and is whole in the error log), "Start Analysis" in the
// menu is on exactly when its button is, and Esc closes the report and
// detail windows.
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <vector>

#include "WindowFixture.h"
#include "base/ErrorSink.h"
#include "base/ui/StatusBar.h"
#include "data/ResultBuffer.h"
#include "reports/ui/ReportWindows.h"
#include "run/RunWindow.h"
#include "run/ui/ResultStrip.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

class SteadyWindow : public WindowTest {
protected:
    // What moves when the layout jumps: the column, the graph beside it and
    // every cell of both grids.
    std::vector<int> Widths() {
        QApplication::processEvents();
        std::vector<int> w{Control<QWidget>("buttonColumn")->width(),
                           Control<QWidget>("graphPlaceholder")->width()};
        for (ui::ResultStrip* grid : {&window->Strip(), &window->ResultsPage()}) {
            for (const char* row :
                 {"lblClickRate", "lblClicks", "lblL", "lblLq", "lblClicksGreateLqPC", "lblVerdict"})
                for (int c = 1; c <= 4; ++c)
                    w.push_back(GridLabel(*grid, row, c)->width());
        }
        return w;
    }
    void Note(const QString& note, const QString& verdict) {
        for (ui::ResultStrip* grid : {&window->Strip(), &window->ResultsPage()}) {
            for (int c = 1; c <= 4; ++c) {
                grid->SetChannelNote(c, note, note.isEmpty() ? QString() : QStringLiteral("Why: ") + note);
                grid->SetVerdict(c, verdict, Qt::black);
            }
        }
    }
};

}  // namespace

TEST_F(SteadyWindow, ColumnWidthsStayThroughEndStopLostReceiverShortRunAndNoData) {
    Open(true);
    ClickTab(ui::MeasurementWindow::kTraceTab);
    window->RunViewChanged(RunView{});
    Note(QString(), QStringLiteral("PASSED"));
    const std::vector<int> normalEnd = Widths();

    RunView paused;
    paused.state = RunState::Stopped;
    paused.continueEnabled = true;
    RunView lost = paused;
    lost.continueEnabled = false;
    lost.measuring = true;
    lost.receiverResource = QStringLiteral("TCPIP::127.0.0.1::5025::SOCKET");
    lost.receiverIdentity = QStringLiteral("Norvik,ESX-9,100234,2.31");
    lost.receiverState = ReceiverLinkState::Lost;
    lost.acquisitionStoppedAfterError = true;
    lost.acquisitionError = QStringLiteral(
        "the receiver at TCPIP::127.0.0.1::5025::SOCKET does not answer (VI_ERROR_CONN_LOST: the connection "
        "for the given session has been lost)");
    lost.remainingHours = QStringLiteral("12");
    const struct {
        const char* what;
        RunView view;
        QString note, verdict;
    } states[] = {
        {"Stop", paused, QString(), QStringLiteral("-")},
        {"lost receiver", lost, QString(), QStringLiteral("Live")},
        {"Short run", RunView{}, QStringLiteral("Short run"), QStringLiteral("PASSED (short run)")},
        {"No data", RunView{}, QStringLiteral("No data"), QStringLiteral("No data")},
        {"normal end again", RunView{}, QString(), QStringLiteral("PASSED")},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.what);
        window->RunViewChanged(s.view);
        Note(s.note, s.verdict);
        EXPECT_EQ(Widths(), normalEnd);
        if (s.view.state == RunState::Stopped && s.view.continueEnabled) {
            EXPECT_EQ(Control<QGroupBox>("fraRemaining")->title(), "Remaining time (paused)");
        }
        if (s.view.acquisitionStoppedAfterError) {
            // The message ends before the receiver field; whole in the tool tip.
            auto* bar = static_cast<ui::StatusBar*>(window->statusBar());
            EXPECT_TRUE(bar->currentMessage().contains("VI_ERROR_CONN_LOST: the connection"));
            EXPECT_EQ(bar->toolTip(), bar->currentMessage());
            EXPECT_LE(bar->MessageRect().right(), Control<QLabel>("lblReceiver")->geometry().left());
            EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->ShownMessage()), bar->MessageRect().width());
            // And whole in the error log.
            QFile log(ErrorLogPath());
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(bar->currentMessage()));
        }
    }
    window->RunViewChanged(RunView{});
}

TEST_F(SteadyWindow, StartAnalysisInTheMenuIsOnExactlyWhenTheButtonIs) {
    Open(false);
    auto* button = Control<QPushButton>("cmdStartAnalysis");
    auto* item = Control<QAction>("StartA_Men");
    const auto agree = [&](const char* when) { EXPECT_EQ(item->isEnabled(), button->isEnabled()) << when; };
    agree("at start");
    RunView running;
    running.state = RunState::Running;
    running.measuring = true;
    running.timerEnabled = false;
    window->RunViewChanged(running);
    EXPECT_FALSE(button->isEnabled());
    agree("measuring");
    window->RunViewChanged(RunView{});
    EXPECT_TRUE(button->isEnabled());
    agree("idle");

    // The item does what the button does: a loaded file analysed anew.
    QFile::copy(TARVEX_TEST_DATA_DIR "/analyse_fail.txt", temp.filePath("fail.txt"));
    messages.openPath = temp.filePath("fail.txt");
    Control<QAction>("load_menu")->trigger();
    agree("loaded");
    EXPECT_EQ(Control<QLabel>("lblVerdict2_1")->text(), "PASSED");  // the file's own verdict
    item->trigger();
    EXPECT_EQ(Control<QLabel>("lblVerdict2_1")->text(), "FAILED (incomplete)");
    agree("analysed");
}

TEST_F(SteadyWindow, EscClosesTheReportAndTheDetailWindows) {
    Open(false);
    QFile::copy(TARVEX_TEST_DATA_DIR "/analyse_fail.txt", temp.filePath("fail.txt"));
    messages.openPath = temp.filePath("fail.txt");
    Control<QAction>("load_menu")->trigger();
    Click(Control<QPushButton>("cmdStartAnalysis"));
    auto& reports = static_cast<ui::ReportWindows&>(*window->Reports());
    ui::ReportWindow* report = reports.Window(1);
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->isVisible());
    QTest::keyClick(report, Qt::Key_Escape);
    EXPECT_FALSE(report->isVisible());

    ASSERT_GT(state.g_ResultBuffer[1]->intClickPosCnt(), 0);
    reports.ShowDisturbance(1, 0);
    QPointer<QWidget> detail;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "DisturbanceDetailWindow" && w->isVisible()) detail = w;
    }
    ASSERT_FALSE(detail.isNull());
    QTest::keyClick(detail.data(), Qt::Key_Escape);
    EXPECT_TRUE(detail.isNull() || !detail->isVisible());
}

// The figures of the grid and their L agree: the L row shows the limit the
// shown analysis used, a limit changed on the panel marks the figures stale
// until "Start Analysis", and a loaded file's figures read as an analysis's.
TEST_F(SteadyWindow, TheLRowIsTheAnalysisLimitAndAChangedLimitMarksTheFiguresStale) {
    Open(false);
    QFile::copy(TARVEX_TEST_DATA_DIR "/analyse_fail.txt", temp.filePath("fail.txt"));
    messages.openPath = temp.filePath("fail.txt");
    Control<QAction>("load_menu")->trigger();
    auto* caption = Control<QLabel>("lblLAnalysis2");
    auto* limit = Control<QLabel>("lblL2_1");
    const QString loadedLimit = limit->text();
    EXPECT_EQ(caption->text(), "Final Analysis") << "the loaded figures are the file's final ones";
    const QString percent = Control<QLabel>("lblClicksGreateLqPC2_1")->text();
    EXPECT_FALSE(percent.contains('(') || percent.contains('%')) << percent.toStdString();

    Click(Control<QPushButton>("cmdStartAnalysis"));
    EXPECT_EQ(caption->text(), "Final Analysis");
    EXPECT_EQ(limit->text(), loadedLimit);
    EXPECT_FALSE(Control<QLabel>("lblClicksGreateLqPC2_1")->text().contains('%'));

    // A new limit on the panel: the figures keep the L they were computed with, marked stale.
    const QString newLimit = loadedLimit == "60" ? QStringLiteral("61") : QStringLiteral("60");
    ClickTab(2);  // channel settings
    Type(Control<QLineEdit>("txtL"), newLimit);
    ClickTab(ui::MeasurementWindow::kTraceTab);
    EXPECT_EQ(limit->text(), loadedLimit);
    EXPECT_EQ(Control<QLabel>("lblL_1")->text(), loadedLimit) << "the results page too";
    EXPECT_TRUE(caption->text().contains("settings changed")) << caption->text().toStdString();

    // Analysed again: the new limit, and no longer stale.
    Click(Control<QPushButton>("cmdStartAnalysis"));
    EXPECT_EQ(limit->text(), newLimit);
    EXPECT_EQ(caption->text(), "Final Analysis");
    ClickTab(2);
    ClickTab(ui::MeasurementWindow::kTraceTab);
    EXPECT_EQ(caption->text(), "Final Analysis");
}
