#include "shell/ui/Desktop.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLockFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "base/ErrorSink.h"
#include "base/InstallLayout.h"
#include "base/RegistryStore.h"
#include "base/ui/WaitWindow.h"
#include "base/ui/WidgetMessages.h"
#include "base/ui/WindowPlacement.h"
#include "receiver/Connect.h"
#include "reports/ui/ReportWindows.h"
#include "run/ui/MeasurementWindow.h"
#include "shell/ReceiverHooks.h"
#include "shell/Startup.h"
#include "shell/ui/InterfaceWindow.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

// A display that is named but does not answer makes Qt abort while the
// application starts ("could not connect to display", then the advice to
// reinstall). While it starts, Qt's messages are held: a fatal one gives the
// program's one line and exit 2 instead, the others are passed on once the
// display is there.
class DisplayCheck {
public:
    DisplayCheck() {
        s_previous = qInstallMessageHandler(&Hold);
        s_holding = true;
    }
    ~DisplayCheck() { Passed(); }
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;
    void Passed() const {
        if (!s_holding) return;
        s_holding = false;
        qInstallMessageHandler(s_previous);
        for (const Held& m : s_held) {
            // Without a session's runtime folder Qt takes one of its own and
            // says so; nothing for the user to do.
            if (m.text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) continue;
            if (s_previous) s_previous(m.type, QMessageLogContext(), m.text);
        }
        s_held.clear();
    }

private:
    struct Held {
        QtMsgType type;
        QString text;
    };
    static void Hold(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fputs("tarvex: no display: set DISPLAY or use tarvex-cli\n", stderr);
            std::fflush(stderr);
            std::_Exit(2);
        }
        s_held.push_back({type, text});
    }
    static inline bool s_holding = false;
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::vector<Held> s_held;
};

}  // namespace

ReportWindowsFactory DesktopReports(cProgramState& state, IMessages& messages, IWaitWindow& wait) {
    return [&state, &messages, &wait](QWidget* mainWindow, std::function<void(const QString&)> status) {
        return std::unique_ptr<IReportWindows>(std::make_unique<ReportWindows>(
            ReportContext{state, messages, wait, [] { return PrinterInstalled(); }, PdfPrinterFolder(),
                          std::move(status)},
            mainWindow));
    };
}

std::unique_ptr<MeasurementWindow> StartProgram(const DesktopContext& context,
                                                std::function<void()> onEnded) {
    cProgramState& state = context.state;
    {
        InterfaceWindow dialog(state, context.store, context.messages, &context.receiver);
        if (state.RunsOnInstrument) {
            dialog.InpGoBtn_Click();
        } else {
            PlaceDialog(&dialog);
            dialog.exec();
        }
        if (!dialog.ShowMeasWindow) {
            CloseReceiver(state);
            return nullptr;
        }
    }
    auto window = std::make_unique<MeasurementWindow>(context, std::move(onEnded));
    window->DisableRunMenusAtStart();
    window->show();
    return window;
}

int RunDesktop(int argc, char** argv, const DesktopHooks& hooks) {
    // --help and --version need no display.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QString text;
        if (DesktopInfoRequest(arguments, text)) {
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
        // Usage errors and a missing display: one line and exit 2, before Qt
        // would abort on the display.
        QString problem = DesktopArgumentsProblem(arguments);
        if (problem.isEmpty()) problem = NoDisplayProblem();
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "tarvex: %s\n", problem.toLocal8Bit().constData());
            return 2;
        }
    }
    const DisplayCheck displayCheck;
    QApplication app(argc, argv);
    displayCheck.Passed();
    QApplication::setApplicationName(QStringLiteral("Tarvex"));
    QApplication::setOrganizationName(QStringLiteral("Norvik"));
    // The desktop entry's name ties the windows to it; the icon is the
    // theme's, else the one installed beside the program.
    QApplication::setDesktopFileName(QStringLiteral("com.norvik.tarvex"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("com.norvik.tarvex"),
        QIcon(ProgramFolder() +
              QStringLiteral("/../share/icons/hicolor/256x256/apps/com.norvik.tarvex.png"))));
    // A second start ends here, before the connection dialog, saying why.
    const std::unique_ptr<QLockFile> lock = AcquireSingleInstance();
    if (!lock) {
        const QString text = SecondStartText(SingleInstanceHolder());
        std::fprintf(stderr, "tarvex: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        QMessageBox::warning(nullptr, QStringLiteral("Tarvex"), text);
        return 1;
    }

    cProgramState state;
    cRegistryStore store = cRegistryStore::FromEnvironment();
    QStringList args = QApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    state.CommandLine = args.join(QLatin1Char(' '));
    state.ExpectedSampleCount = 200;
    state.MeasurementRunning = false;

    WidgetMessages messages;
    ProgramReceiver receiver(state);
    WaitWindow wait;
    std::unique_ptr<MeasurementWindow> window;
    // The dialog hides before the main window shows; that is no reason to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!RunStep([](const QString&) { ReportNumberAndLine(0, 3); },
                 [&] {
                     window = StartProgram(DesktopContext{state,
                                                          store,
                                                          messages,
                                                          wait,
                                                          receiver,
                                                          nullptr,
                                                          {},
                                                          DesktopReports(state, messages, wait)},
                                           [] { QCoreApplication::quit(); });
                 })) {
        return 0;
    }
    if (!window) return 0;
    QApplication::setQuitOnLastWindowClosed(true);
    messages.SetParent(window.get());
    if (hooks.mainWindowShown) {
        QTimer::singleShot(0, window.get(), [&hooks, &window] { hooks.mainWindowShown(*window); });
    }
    const int status = QApplication::exec();
    // A session that ends without closing the window still gets the program's end.
    if (!window->Ended()) window->close();
    return status;
}

}  // namespace tarvex::ui
