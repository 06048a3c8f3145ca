#pragma once
// tarvex-sim started for a benchmark on free loopback ports with a scenario
// of the benchmark's own; `resource` is empty when it did not start.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Four channels of noise with a 5 ms click every two seconds on each, the
// channels a little apart in time and level.
constexpr char kClicksEveryTwoSeconds[] = R"({
  "channels": [
    { "frequency_khz": 150, "noise": { "level_dbuv": 30, "spread_db": 2 },
      "events": [ { "start_s": 1, "duration_ms": 5, "level_dbuv": 90, "count": 100000, "period_ms": 2000 } ] },
    { "frequency_khz": 500, "noise": { "level_dbuv": 25, "spread_db": 2 },
      "events": [ { "start_s": 1.5, "duration_ms": 5, "level_dbuv": 85, "count": 100000, "period_ms": 2000 } ] },
    { "frequency_khz": 1400, "noise": { "level_dbuv": 20, "spread_db": 2 },
      "events": [ { "start_s": 1.2, "duration_ms": 5, "level_dbuv": 80, "count": 100000, "period_ms": 2000 } ] },
    { "frequency_khz": 30000, "noise": { "level_dbuv": 20, "spread_db": 2 },
      "events": [ { "start_s": 1.7, "duration_ms": 5, "level_dbuv": 80, "count": 100000, "period_ms": 2000 } ] }
  ]
})";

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
