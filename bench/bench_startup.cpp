// Start-up of the desktop program, from process start until the main window
// is on screen (offscreen platform), against a plain Qt Widgets program that
// shows an empty main window, measured in the same iteration.
//
// The program starts as it does on the receiver: the family key is in the
// store, so the connection dialog is never shown and Start runs at once
// against tarvex-sim (a four-channel receiver), named on the command line.
// Both runs are this program started again in a child mode; the time ends
// when the child reports its window on screen.
// Counters: op_s (the program), bare_s (the plain window), x_bare = op_s / bare_s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "run/ui/MeasurementWindow.h"
#include "shell/ui/Desktop.h"

namespace {

constexpr const char* kChildMode = "TARVEX_BENCH_CHILD";

void ReportShown() {
    std::printf("shown\n");
    std::fflush(stdout);
}

// The child: the desktop program, or the plain window.
int RunChild(const QByteArray& mode, int argc, char** argv) {
    if (mode == "bare") {
        QApplication app(argc, argv);
        QMainWindow w;
        w.resize(980, 680);
        w.show();
        QTimer::singleShot(0, &w, [] {
            ReportShown();
            QCoreApplication::quit();
        });
        return QApplication::exec();
    }
    tarvex::ui::DesktopHooks hooks;
    hooks.mainWindowShown = [](tarvex::ui::MeasurementWindow& w) {
        ReportShown();
        w.EndProgram();
    };
    return tarvex::ui::RunDesktop(argc, argv, hooks);
}

// Everything the children share: a simulator, a store that says "on the
// receiver", and folders of their own.
struct Setup {
    Setup() {
        QDir().mkpath(dir.filePath("sysconfig/Norvik"));
        QFile ini(dir.filePath("sysconfig/Norvik/Vemra.ini"));
        if (ini.open(QIODevice::WriteOnly)) ini.write("[BG_INFO]\nDeviceType=VANT\n");
        ini.close();
        sim.start(QCoreApplication::applicationDirPath() + "/tarvex-sim",
                  {"--idn", "Norvik,VANT-7,100001,1.50 SP2", "--no-portmap"});
        sim.waitForStarted(5000);
        while (resource.isEmpty() && sim.waitForReadyRead(5000)) {
            while (sim.canReadLine()) {
                const QString line = QString::fromLatin1(sim.readLine()).trimmed();
                if (line.startsWith("SOCKET ")) resource = line.mid(7);
            }
        }
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_CONFIG_DIRS", dir.filePath("sysconfig"));
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        env.insert("TMPDIR", dir.path());
    }
    ~Setup() {
        sim.terminate();
        if (!sim.waitForFinished(3000)) sim.kill();
    }

    // Seconds from the start of the child until it reports its window.
    double Run(const char* mode) {
        QProcess child;
        QProcessEnvironment e = env;
        e.insert(kChildMode, mode);
        child.setProcessEnvironment(e);
        QElapsedTimer t;
        t.start();
        child.start(QCoreApplication::applicationFilePath(), {"/" + resource});
        bool shown = false;
        while (!shown && child.waitForReadyRead(10000))
            shown = child.readAll().contains("shown");
        const double s = t.nsecsElapsed() / 1e9;
        if (!child.waitForFinished(10000)) child.kill();
        return shown ? s : -1;
    }

    QTemporaryDir dir;
    QProcess sim;
    QString resource;
    QProcessEnvironment env;
};

void BM_StartupToMainWindow(benchmark::State& st) {
    static Setup setup;
    if (setup.resource.isEmpty()) {
        st.SkipWithError("tarvex-sim did not start");
        return;
    }
    double opTotal = 0, bareTotal = 0;
    for (auto _ : st) {
        const double bare = setup.Run("bare");
        const double op = setup.Run("tarvex");
        if (op < 0 || bare < 0) {
            st.SkipWithError("a child did not show its window");
            return;
        }
        st.SetIterationTime(op);
        opTotal += op;
        bareTotal += bare;
    }
    st.counters["op_s"] = opTotal / st.iterations();
    st.counters["bare_s"] = bareTotal / st.iterations();
    st.counters["x_bare"] = opTotal / bareTotal;
}
BENCHMARK(BM_StartupToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const QByteArray mode = qgetenv(kChildMode);
    if (!mode.isEmpty()) return RunChild(mode, argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
