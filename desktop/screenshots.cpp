// tarvex-screenshots: starts the desktop program's windows against a receiver
// (tarvex-sim in scripts/screenshots) the way a user meets them and writes a
// PNG of each: the connection dialog, every settings page of the main
// window, the general settings dialog and the limit table.
//
//   tarvex-screenshots OUTPUT_DIR RESOURCE
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "base/RegistryStore.h"
#include "run/ui/MeasurementWindow.h"
#include "settings/ui/GeneralSettingsDialog.h"
#include "settings/ui/LimitTableDialog.h"
#include "shell/ReceiverHooks.h"
#include "shell/ui/InterfaceWindow.h"
#include "shell/ui/WaitWindow.h"
#include "shell/ui/WidgetMessages.h"
#include "state/ProgramState.h"

using namespace tarvex;
using namespace tarvex::ui;

namespace {

// Lets the window settle (layouts, deferred paints), then writes its picture.
bool Shoot(QWidget& w, const QDir& dir, const QString& name) {
    w.show();
    w.raise();
    w.activateWindow();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTimer t;
        t.start(20);
        QEventLoop loop;
        QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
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
    dialog.VISAaddr->setEditText(resource);
    ok &= Shoot(dialog, dir, QStringLiteral("connection-dialog"));
    dialog.InpGoBtn_Click();

    MeasurementWindow window(DesktopContext{state, store, messages, wait, receiver});
    messages.SetParent(&window);
    window.resize(1000, 700);
    const char* pages[] = {"main-click-rate-settings", "main-meas-settings", "main-channel-settings",
                           "main-lisn"};
    for (int page = 0; page < 4; ++page) {
        window.TabMain->setCurrentIndex(page);
        ok &= Shoot(window, dir, QString::fromLatin1(pages[page]));
    }
    window.TabMain->setCurrentIndex(2);

    GeneralSettingsDialog general(state.g_MeasSettings, window.m_TmpMeasSettings, store, messages, {}, {},
                                  &window);
    ok &= Shoot(general, dir, QStringLiteral("general-settings"));
    general.hide();

    LimitTableDialog limits(window.m_TmpMeasSettings, &window);
    limits.Prepare();
    ok &= Shoot(limits, dir, QStringLiteral("limit-table"));
    limits.hide();

    window.EndProgram();
    return ok ? 0 : 1;
}
