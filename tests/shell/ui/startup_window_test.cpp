// Start-up: the connection dialog, the start on the receiver itself and the
// single instance.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>

#include "SimProcess.h"
#include "WindowFixture.h"
#include "settings/MeasSettings.h"
#include "shell/ReceiverHooks.h"
#include "shell/Startup.h"
#include "shell/ui/Desktop.h"
#include "shell/ui/InterfaceWindow.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Collects the combo box's item texts in their order.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Counts the windows of a kind that were ever shown.
struct ShowWatch : QObject {
    // Filters every object's events for as long as the watch lives. The destructor removes the
    // filter.
    explicit ShowWatch(const char* name) : m_name(name) { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->objectName() == m_name) ++shown;
        // Returning false lets every event go on unchanged.
        return false;
    }
    QString m_name;
    int shown = 0;
};

class StartupTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Each test runs with TARVEX_VISA set to "builtin". TearDown puts back the earlier value.
        m_oldVisa = qgetenv("TARVEX_VISA");
        qputenv("TARVEX_VISA", "builtin");
    }
    void TearDown() override {
        qputenv("TARVEX_VISA", m_oldVisa);
        WindowTest::TearDown();
    }
    // Writes the same ini that makes DetectRunsOnInstrument report a receiver.
    void MarkAsReceiver() {
        QDir().mkpath(env.SystemConfig() + "/Norvik");
        QFile f(env.SystemConfig() + "/Norvik/Vemra.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[BG_INFO]\nDeviceType=VANT\n");
    }
    QByteArray m_oldVisa;
};

}  // namespace

TEST_F(StartupTest, ResourceListOnAPcAndOnTheReceiver) {
    {
        // The first dialog lives in a block of its own and is destroyed before the receiver case
        // builds a second one.
        ui::InterfaceWindow dialog(state, env.Store(), messages, nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Interface");
        EXPECT_EQ(Items(Find<QComboBox>(dialog, "VISAaddr")), ResourceList(false));
        EXPECT_EQ(Find<QComboBox>(dialog, "VISAaddr")->currentText(), "TCPIP::ComputerName::INSTR");
        EXPECT_FALSE(state.RunsOnInstrument);
        EXPECT_EQ(state.TempFolder, QDir::tempPath()) << "no temp variable here: the system's folder";
    }
    Store("Startup", "VISAaddr", "TCPIP::10.0.0.7::INSTR");
    MarkAsReceiver();
    ui::InterfaceWindow dialog(state, env.Store(), messages, nullptr);
    EXPECT_TRUE(state.RunsOnInstrument);
    // On the receiver the loopback resource comes first and is chosen, even though an address is
    // stored.
    EXPECT_EQ(Items(Find<QComboBox>(dialog, "VISAaddr")).first(), "TCPIP::127.0.0.1::INSTR");
    EXPECT_EQ(Find<QComboBox>(dialog, "VISAaddr")->currentText(), "TCPIP::127.0.0.1::INSTR");
}

TEST_F(StartupTest, CommandLineResourceIsRememberedEvenWhenTheConnectionFails) {
    const struct {
        const char* commandLine;
        int channels;
    } cases[] = {{"/GPIB0::20::INSTR -c s", 1}, {"/GPIB0::20::INSTR", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        cProgramState fresh;
        fresh.CommandLine = c.commandLine;
        messages.shown.clear();
        Store("Startup", "VISAaddr", "TCPIP::10.0.0.7::INSTR");
        // The command-line resource is chosen over the stored address in both cases.
        ui::InterfaceWindow dialog(fresh, env.Store(), messages, nullptr);
        EXPECT_EQ(Find<QComboBox>(dialog, "VISAaddr")->currentText(), "GPIB0::20::INSTR");
        dialog.show();
        // No device answers at GPIB0::20, yet the dialog hides, re-enables Go and asks for the
        // main window. The command-line address replaces the stored one.
        QTest::mouseClick(Find<QPushButton>(dialog, "InpGoBtn"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(Find<QPushButton>(dialog, "InpGoBtn")->isEnabled());
        EXPECT_TRUE(dialog.ShowMeasWindow);
        EXPECT_TRUE(messages.Texts().contains("Could not find device. Please check VISA address."));
        EXPECT_EQ(Stored("Startup", "VISAaddr"), "GPIB0::20::INSTR");
        // "-c s" after the resource still forces one channel.
        EXPECT_EQ(fresh.g_MeasSettings.ChannelCount(), c.channels);
        ASSERT_NE(fresh.g_ResultBuffer[1], nullptr);
        EXPECT_EQ(fresh.g_ResultBuffer[1]->GetChannelNumber(), 1);

        // The main window opens all the same, without a receiver.
        ui::MeasurementWindow w(ui::DesktopContext{fresh, env.Store(), messages, wait, receiver});
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(Find<QTabBar>(w, "tabChannels")->count(), c.channels);
        // The frequency field is read-only exactly in the four-channel case.
        EXPECT_EQ(Find<QLineEdit>(w, "txtFrequency")->isReadOnly(), c.channels == 4);
        w.hide();
    }
}

TEST_F(StartupTest, OnTheReceiverTheDialogIsNeverSeen) {
    SimProcess sim({"--idn", "Norvik,VANT-7,100001,1.50 SP2"});
    ASSERT_TRUE(sim.Running());
    MarkAsReceiver();
    state.CommandLine = "/" + sim.SocketResource();
    ProgramReceiver rx(state);
    ShowWatch dialogs("InterfaceWindow");
    // With the receiver marked and the simulator's resource on the command line, StartProgram
    // connects directly. The ShowWatch sees no InterfaceWindow shown.
    auto w = ui::StartProgram(ui::DesktopContext{state, env.Store(), messages, wait, rx}, [] {});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_NE(state.VisaSession, 0u);
    // The first command sent to the receiver is the identity query.
    EXPECT_EQ(sim.WaitForLog(1).front(), "*IDN?");
    EXPECT_EQ(state.g_MeasSettings.ChannelCount(), 4);
    EXPECT_FALSE(Find<QAction>(*w, "mnuPrint")->isEnabled());
    EXPECT_FALSE(Find<QAction>(*w, "Stop_men")->isEnabled());
    EXPECT_FALSE(Find<QAction>(*w, "continue_menu")->isEnabled());
    EXPECT_TRUE(Find<QTabWidget>(*w, "TabMain")->isTabVisible(ui::MeasurementWindow::kInfoTab));
    // EndProgram closes the session, so VisaSession returns to 0.
    w->EndProgram();
    EXPECT_EQ(state.VisaSession, 0u);
}

TEST_F(StartupTest, ASecondInstanceSaysWhoHoldsTheLockAndStartsNothing) {
    // Starts the built program with TMPDIR set to this test's folder, so that it uses the lock
    // path of SingleInstanceLockPath, on the offscreen platform.
    auto run = [this](const QStringList& arguments = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("TMPDIR", temp.path());
        e.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(e);
        p->start(QStringLiteral(TARVEX_BIN_DIR "/tarvex"), arguments);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    };
    {
        // This process holds the lock, so the second start must name this process's pid.
        QLockFile first(SingleInstanceLockPath());
        ASSERT_TRUE(first.tryLock(0));
        auto second = run();
        // The reason comes on stderr (among the platform's notes) before the
        // message box that waits for the user.
        const QByteArray said = "tarvex: Tarvex is already running for this user (process " +
                                QByteArray::number(QCoreApplication::applicationPid()) + ").";
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        // Reads stderr in 200 ms steps for at most 10 s. It stops early once the text is seen or
        // the process has ended.
        while (!err.contains(said) && clock.elapsed() < 10000 && second->state() == QProcess::Running) {
            second->waitForReadyRead(200);
            err += second->readAllStandardError();
        }
        EXPECT_TRUE(err.contains(said)) << err.constData();
        EXPECT_EQ(second->state(), QProcess::Running) << "the message box waits to be read";
        second->kill();
        second->waitForFinished(3000);
        // A holder of 0 gives the text without a process number.
        EXPECT_TRUE(SecondStartText(0).startsWith("Tarvex is already running for this user."))
            << "an unknown holder is not named";
    }
    // Without another instance the program waits in its connection dialog.
    auto alone = run();
    EXPECT_FALSE(alone->waitForFinished(1500));
    alone->kill();
    alone->waitForFinished(3000);
}

// --help and --version answer and end, without a display and whatever holds the lock.
TEST_F(StartupTest, HelpAndVersionPrintAndEnd) {
    QLockFile first(SingleInstanceLockPath());
    ASSERT_TRUE(first.tryLock(0));
    for (const char* option : {"--help", "-h", "--version"}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("TMPDIR", temp.path());
        // With no platform or display variables, a start that needed a display could not finish
        // with exit code 0.
        e.remove("QT_QPA_PLATFORM");
        e.remove("DISPLAY");
        e.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(e);
        // The resource comes before the option, and the lock is held by this process. Both must be
        // ignored for these options.
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex"), {QStringLiteral("/GPIB0::20::INSTR"), option});
        ASSERT_TRUE(p.waitForFinished(10000)) << option;
        EXPECT_EQ(p.exitCode(), 0) << option;
        const QByteArray out = p.readAllStandardOutput();
        if (QByteArray(option) == "--version") {
            EXPECT_EQ(out, "tarvex " + ProgramVersion().toUtf8() + "\n");
        } else {
            EXPECT_TRUE(out.startsWith("Usage: tarvex [/RESOURCE] [-c s] [-m ri]\n")) << out.constData();
            EXPECT_TRUE(out.contains("Error log: ")) << out.constData();
        }
        // Nothing may appear on stderr for any of the three options.
        EXPECT_EQ(p.readAllStandardError(), "") << option;
    }
}
