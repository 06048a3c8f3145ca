// tarvex-screenshots: starts the desktop program's windows against a receiver
// (tarvex-sim in scripts/screenshots) the way a user meets them and writes a
// PNG of each: the connection dialog, every settings page of the main
// window, the general settings dialog and the limit table, a one-minute
// measurement of the simulator's scenario (the live graph while it runs, the
// end graph and the results page after it); with four
// measurement files also the detailed report window of a channel, the report
// header editor, the summary report window and the report name dialog.
//
//   tarvex-screenshots OUTPUT_DIR RESOURCE [FILE1 FILE2 FILE3 FILE4]
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/RegistryStore.h"
#include "base/ui/WaitWindow.h"
#include "base/ui/WidgetMessages.h"
#include "evaluation/ClickCheckEnd.h"
#include "evaluation/DisturbanceList.h"
#include "graphs/ui/GraphPanel.h"
#include "reports/ui/ReportSettingsDialog.h"
#include "reports/ui/ReportWindows.h"
#include "reports/ui/SummaryReportWindow.h"
#include "run/ui/MeasurementWindow.h"
#include "settings/ui/GeneralSettingsDialog.h"
#include "settings/ui/LimitTableDialog.h"
#include "shell/ReceiverHooks.h"
#include "shell/ui/Desktop.h"
#include "shell/ui/InterfaceWindow.h"
#include "state/ProgramState.h"

using namespace tarvex;
using namespace tarvex::ui;

namespace {

// Lets the windows settle: layouts, deferred paints.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTimer t;
        t.start(20);
        QEventLoop loop;
        QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Lets the window settle, then writes its picture.
bool Shoot(QWidget& w, const QDir& dir, const QString& name) {
    w.show();
    w.raise();
    w.activateWindow();
    Settle();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The whole screen: where the windows open beside the main window.
bool ShootScreen(const QDir& dir, const QString& name) {
    Settle();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool ok = screen != nullptr && screen->grabWindow(0).save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// The disturbances of the run: the table with the graph zoomed to the
// second one under it, the zoomed graph with the cursor readout over the
// click, and the detail of that disturbance.
bool ShootExploring(MeasurementWindow& window, ReportWindows& reports, const QDir& dir) {
    bool ok = true;
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("TabMain"));
    tabs->setCurrentIndex(MeasurementWindow::kDisturbancesTab);
    auto* table = window.findChild<QTableView*>(QStringLiteral("tblDisturbances"));
    if (table == nullptr || table->model()->rowCount() < 1) {
        std::printf("FAILED no disturbances to show\n");
        return false;
    }
    const int row = std::min(1, table->model()->rowCount() - 1);
    // The PK trace of the channel shows the click itself.
    if (auto* pk = window.findChild<QCheckBox*>(QStringLiteral("chkShowPKTraceLive_1"))) pk->click();
    table->selectRow(row);
    ok &= Shoot(window, dir, QStringLiteral("main-disturbances"));
    tabs->setCurrentIndex(MeasurementWindow::kTraceTab);
    QApplication::processEvents();
    if (QWidget* picture = window.Graph().findChild<QWidget*>(QStringLiteral("PicSprite"))) {
        // The mouse over the middle of the zoomed span, where the click is.
        const QPointF at(picture->width() / 2.0, picture->height() / 3.0);
        QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(picture, &move);
    }
    ok &= Shoot(window, dir, QStringLiteral("main-zoomed-graph"));
    reports.ShowDisturbance(1, table->model()->index(row, 0).data(DisturbanceTableModel::kRowRole).toInt());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("DisturbanceDetailWindow") && w->isVisible()) {
            w->resize(900, 420);
            ok &= Shoot(*w, dir, QStringLiteral("disturbance-detail"));
            w->close();
        }
    }
    window.Graph().ShowWholeTest();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvex"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarvex-screenshots OUTPUT_DIR RESOURCE\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QString resource = QString::fromLocal8Bit(argv[2]);
    bool ok = true;

    cProgramState state;
    cRegistryStore store = cRegistryStore::FromEnvironment();
    WidgetMessages messages;
    ProgramReceiver receiver(state);
    WaitWindow wait;

    InterfaceWindow dialog(state, store, messages, &receiver);
    dialog.findChild<QComboBox*>(QStringLiteral("VISAaddr"))->setEditText(resource);
    ok &= Shoot(dialog, dir, QStringLiteral("connection-dialog"));
    dialog.InpGoBtn_Click();

    MeasurementWindow window(DesktopContext{
        state, store, messages, wait, receiver, nullptr, {}, DesktopReports(state, messages, wait)});
    auto& reports = static_cast<ReportWindows&>(*window.Reports());
    messages.SetParent(&window);
    window.resize(1000, 700);
    // The window's controls by their object names.
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("TabMain"));
    const auto field = [&window](const char* name) {
        return window.findChild<QLineEdit*>(QString::fromLatin1(name));
    };
    const char* pages[] = {"main-click-rate-settings", "main-meas-settings", "main-channel-settings",
                           "main-lisn"};
    for (int page = 0; page < 4; ++page) {
        tabs->setCurrentIndex(page);
        ok &= Shoot(window, dir, QString::fromLatin1(pages[page]));
    }
    tabs->setCurrentIndex(2);

    GeneralSettingsDialog general(state.g_MeasSettings, window.m_TmpMeasSettings, store, messages, {}, {},
                                  &window);
    ok &= Shoot(general, dir, QStringLiteral("general-settings"));
    general.hide();

    LimitTableDialog limits(window.m_TmpMeasSettings, &window);
    limits.Prepare();
    ok &= Shoot(limits, dir, QStringLiteral("limit-table"));
    limits.hide();

    {
        // A one-minute run: the live graph half way, then the end graph and
        // the results page (shown here whether or not the program runs on
        // the receiver).
        const auto pump = [&](const std::function<bool()>& until, int timeoutMs) {
            QElapsedTimer t;
            t.start();
            while (!until() && t.elapsed() < timeoutMs)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            return until();
        };
        tabs->setCurrentIndex(1);
        field("txtHours")->setText(QStringLiteral("0"));
        field("txtMinutes")->setText(QStringLiteral("01"));
        field("txtSeconds")->setText(QStringLiteral("00"));
        window.cmdStart_Click();
        if (pump([&] { return state.ElapsedSeconds >= 27; }, 60000)) {
            ok &= Shoot(window, dir, QStringLiteral("main-run-in-progress"));
        } else {
            std::printf("FAILED the run did not start\n");
            ok = false;
        }
        if (pump([&] { return window.Run().View().state == RunState::Idle; }, 120000)) {
            ok &= Shoot(window, dir, QStringLiteral("main-end-graph"));
            ok &= ShootExploring(window, reports, dir);
            state.RunsOnInstrument = true;
            window.UpdateTabVisibility();
            tabs->setCurrentIndex(MeasurementWindow::kInfoTab);
            ok &= Shoot(window, dir, QStringLiteral("main-results"));
            state.RunsOnInstrument = false;
            tabs->setCurrentIndex(MeasurementWindow::kTraceTab);
            window.UpdateTabVisibility();
            // A receiver lost mid-run: the column and the grids keep their
            // widths, the message ends before the receiver field.
            RunView lost = window.Run().View();
            lost.state = RunState::Stopped;
            lost.continueEnabled = true;
            lost.receiverState = ReceiverLinkState::Lost;
            lost.acquisitionStoppedAfterError = true;
            lost.acquisitionError =
                QStringLiteral(
                    "the receiver at %1 does not answer (VI_ERROR_CONN_LOST: the connection for the given "
                    "session has been lost)")
                    .arg(resource);
            window.RunViewChanged(lost);
            ok &= Shoot(window, dir, QStringLiteral("main-receiver-lost"));
            window.RunViewChanged(window.Run().View());
        } else {
            std::printf("FAILED the run did not end\n");
            ok = false;
        }
    }

    if (argc >= 7) {
        // A four-channel measurement loaded and analysed: the report windows.
        ConsoleMessages files;
        files.quiet = true;
        files.answerToQuestions = kResultOk;
        for (int32_t n = 1; n <= 4; ++n) {
            files.nextOpenPath = QString::fromLocal8Bit(argv[2 + n]);
            state.g_ResultBuffer[static_cast<size_t>(n)]->LoadMeasurement(files, wait,
                                                                          window.m_TmpMeasSettings);
        }
        auto& s = state.g_MeasSettings;
        s.m_strRH_CompanyName = QStringLiteral("Acme EMC Laboratory");
        s.m_strRH_DeviceName = QStringLiteral("Kitchen mixer KM-3, serial 2231");
        s.m_strRH_Operator = QStringLiteral("J. Doe");
        s.m_strRH_OpCond = QStringLiteral("Speed 3, 230 V / 50 Hz, 5 s on / 25 s off");
        s.m_strRH_Comment = QStringLiteral("Four-channel click-rate measurement");
        AnalysisHooks hooks;
        hooks.wait = &wait;
        hooks.reports = &reports;
        AnalyseAllChannels(state, hooks);
        window.EnableReportButtons();
        reports.HideAll();
        reports.CreateReport(2);
        if (ReportWindow* report = reports.Window(2)) {
            ok &= Shoot(*report, dir, QStringLiteral("report-window"));
            report->hide();
        }
        // The four reports as "Report (detailed)" opens them: cascaded on the
        // main window's screen, clear of its run buttons where there is room.
        reports.CreateReports();
        ok &= ShootScreen(dir, QStringLiteral("screen-report-windows"));
        reports.HideAll();
        ReportWindow header(ReportContext{state, messages, wait, {}, {}, {}}, &window);
        header.InitHeaderForConfig(&s);
        QTimer::singleShot(0, &header, [&] {
            ok &= Shoot(header, dir, QStringLiteral("report-header-editor"));
            header.reject();
        });
        header.ShowHeaderOnly();

        SummaryReportWindow summary(ReportContext{state, messages, wait, {}, {}, {}}, &window);
        ok &= Shoot(summary, dir, QStringLiteral("report-summary-window"));
        summary.hide();

        ReportSettingsDialog names(messages, &window);
        QString name = QStringLiteral("TVX_TestReport_Summary");
        QString folder = s.m_strReportPath;
        QTimer::singleShot(0, &names, [&] {
            ok &= Shoot(names, dir, QStringLiteral("report-name-dialog"));
            names.reject();
        });
        names.ShowEx(true, name, folder);
    }

    // The pictures' run is not kept: a question before quitting is answered
    // as a user leaving it would (nobody is there to click).
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    dismiss.start(50);
    window.EndProgram();
    return ok ? 0 : 1;
}
