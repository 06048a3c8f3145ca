#pragma once
// The main window on the offscreen platform with its own store, temporary
// folder and a scripted user: message boxes are recorded and answered, file
// dialogs return what the test says.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "PrintQString.h"
#include "ScriptedMessages.h"
#include "TempEnv.h"
#include "base/RegistryStore.h"
#include "base/UserInterface.h"
#include "run/ui/MeasurementWindow.h"
#include "run/ui/ResultStrip.h"
#include "settings/SettingsPanels.h"
#include "shell/ui/Desktop.h"
#include "state/ProgramState.h"

namespace tarvex::test {

// A control by its object name under `root`: the forms keep their widgets
// private. A missing one ends the test program with its name rather than
// with a null pointer somewhere later.
template <class T>
T* Find(const QObject& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    if (!found) {
        std::fprintf(stderr, "no %s named %s under %s\n", T::staticMetaObject.className(), qPrintable(name),
                     qPrintable(root.objectName()));
        std::abort();
    }
    return found;
}

// A label of a result grid's row by its name in the program (`base`, e.g.
// "lblClicks"): the strip's names carry a "2" before the channel.
inline QLabel* GridLabel(const ui::ResultStrip& grid, const char* base, int channel) {
    const bool strip = grid.objectName() == QLatin1String("resultStrip");
    return Find<QLabel>(grid, QString::fromLatin1(base) +
                                  (strip ? QStringLiteral("2_") : QStringLiteral("_")) +
                                  QString::number(channel));
}

// The user clicks a button (on its caption, where a click counts).
inline void Click(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
}

// A receiver that takes every attenuation and remembers what it was sent.
struct FakeReceiver : IPanelReceiver {
    bool HasSession() const override { return session; }
    void SendLisnSettings(const cMeasSettings& s) override {
        lisn.push_back({s.m_eLisnType, s.m_eLisnPhase, s.m_blnLisnFilter ? 1 : 0});
    }
    double SetReceiverAttenuation(double a) override {
        attenuation.push_back(a);
        return reply < 0 ? a : reply;
    }
    bool session = false;
    double reply = -1;
    std::vector<std::array<int, 3>> lisn;
    std::vector<double> attenuation;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.TempFolder = temp.path();
        // The sample files and the single-instance lock stay in the test's folder.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
    }
    void TearDown() override {
        if (window) {
            window->hide();
            window.reset();
        }
        qputenv("TMPDIR", m_oldTmp);
    }

    // What start-up does before the main window: identification (whether
    // the receiver offers four channels), then the store.
    void LoadSettings(bool fourChannel) {
        auto& s = state.g_MeasSettings;
        s.MCM_av = fourChannel;
        s.MCM = fourChannel;
        s.SetReceiver(&receiver);
        s.DeSerializeMeasSettings(env.Store(), state.CommandLine);
    }

    ui::MeasurementWindow& Open(bool fourChannel = true) {
        LoadSettings(fourChannel);
        return OpenLoaded();
    }

    ui::MeasurementWindow& OpenLoaded(IPanelReceiver* rx = nullptr) {
        window = std::make_unique<ui::MeasurementWindow>(
            ui::DesktopContext{state, env.Store(), messages, wait, rx ? *rx : receiver, runClock, freeSpace,
                               ui::DesktopReports(state, messages, wait)},
            [this] { ++ended; });
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    ui::SettingsPages& Pages() { return window->Pages(); }
    // A control of the main window by its object name.
    template <class T>
    T* Control(const char* name) {
        return Find<T>(*window, QString::fromLatin1(name));
    }

    void Store(const char* section, const char* name, const char* value) {
        env.Store().SaveProgramSetting(QString::fromLatin1(section), QString::fromLatin1(name),
                                       QString::fromLatin1(value));
    }
    QString Stored(const char* section, const char* name) {
        return env.Store().GetProgramSetting(QString::fromLatin1(section), QString::fromLatin1(name),
                                             QStringLiteral("<missing>"));
    }

    // The user clicks a tab of TabMain.
    void ClickTab(int index) {
        QTabBar* bar = Control<QTabWidget>("TabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QApplication::processEvents();
    }

    // The user types into a field (replacing its text) and leaves it with Tab.
    void Type(QLineEdit* field, const QString& text, bool leave = true) {
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        if (leave) QTest::keyClick(field, Qt::Key_Tab);
        QTest::qWait(1);  // focus returned to a refused field comes a moment later
    }

    // Runs `fn` on the modal dialog once it is up (the code under test is
    // inside exec() then).
    static void WhenModal(std::function<void(QWidget*)> fn) {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, fn] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                timer->stop();
                timer->deleteLater();
                fn(w);
            }
        });
        timer->start(10);
    }

    TempEnv env;
    QTemporaryDir temp;
    cProgramState state;
    ScriptedMessages messages;
    SilentWaitWindow wait;
    FakeReceiver receiver;
    std::unique_ptr<ui::MeasurementWindow> window;
    int ended = 0;
    // The run's clock and free-space source (null and empty: the real ones).
    IRunClock* runClock = nullptr;
    FreeSpaceSource freeSpace;

private:
    QByteArray m_oldTmp;
};

}  // namespace tarvex::test
