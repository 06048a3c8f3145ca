#include "shell/ui/Desktop.h"

#include <QAction>
#include <QApplication>
#include <QLockFile>
#include <QTimer>
#include <exception>
#include <memory>

#include "base/ErrorSink.h"
#include "receiver/Connect.h"
#include "run/ui/MeasurementWindow.h"
#include "shell/ReceiverHooks.h"
#include "shell/Startup.h"
#include "shell/ui/InterfaceWindow.h"
#include "shell/ui/WaitWindow.h"
#include "shell/ui/WidgetMessages.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

int RunDesktop(int argc, char** argv, const DesktopHooks& hooks) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvex"));
    QApplication::setOrganizationName(QStringLiteral("Norvik"));
    // A second start ends here, before any window appears.
    const std::unique_ptr<QLockFile> lock = AcquireSingleInstance();
    if (!lock) return 0;

    cProgramState state;
    QStringList args = QApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    state.CommandLine = args.join(QLatin1Char(' '));
    state.ExpectedSampleCount = 200;
    state.MeasurementRunning = false;

    WidgetMessages messages;
    ProgramReceiver receiver(state);
    WaitWindow wait;
    std::unique_ptr<MeasurementWindow> window;
    int step = 0;
    try {
        step = 3;
        InterfaceWindow dialog(state, messages, &receiver);
        if (state.RunsOnInstrument) {
            // On the receiver the dialog is never seen.
            dialog.InpGoBtn_Click();
        } else {
            dialog.exec();
        }
        // Closing the dialog ends the program without saving.
        if (!dialog.ShowMeasWindow) {
            CloseReceiver(state);
            return 0;
        }
        step = 4;
        window = std::make_unique<MeasurementWindow>(DesktopContext{state, messages, wait, receiver},
                                                     [] { QCoreApplication::quit(); });
        messages.SetParent(window.get());
        window->mnuPrint->setEnabled(false);
        window->Stop_men->setEnabled(false);
        window->continue_menu->setEnabled(false);
        window->show();
        if (hooks.mainWindowShown) {
            QTimer::singleShot(0, window.get(), [&hooks, &window] { hooks.mainWindowShown(*window); });
        }
    } catch (const AppError& e) {
        ReportNumberAndLine(e.number, step);
        return 0;
    } catch (const std::exception&) {
        ReportNumberAndLine(0, step);
        return 0;
    }
    const int status = QApplication::exec();
    // A window system that ends the session without closing the window still
    // gets the program's end.
    if (!window->Ended()) window->close();
    return status;
}

}  // namespace tarvex::ui
