#pragma once
// tarvex-sim started for a benchmark on free loopback ports with a scenario
// of the benchmark's own; `resource` is empty when it did not start.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class BenchSimulator {
public:
    BenchSimulator(const char* scenario, double speed) {
        QFile f(m_dir.filePath(QStringLiteral("scenario.json")));
        if (!f.open(QIODevice::WriteOnly) || f.write(scenario) < 0) return;
        f.close();
        m_process.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-sim"),
                        {"--socket-port", "0", "--vxi11-port", "0", "--no-portmap", "--scenario",
                         f.fileName(), "--speed", QString::number(speed)});
        if (!m_process.waitForStarted(5000)) return;
        while (resource.isEmpty() && (m_process.canReadLine() || m_process.waitForReadyRead(5000))) {
            const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("SOCKET "))) resource = line.mid(7);
        }
    }
    ~BenchSimulator() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
    }
    BenchSimulator(const BenchSimulator&) = delete;
    BenchSimulator& operator=(const BenchSimulator&) = delete;

    QString resource;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};
