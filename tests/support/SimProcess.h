#pragma once
// Runs tarvex-sim on free loopback ports for one test and reads its command log.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <string>
#include <vector>

namespace tarvex::test {

class SimProcess {
public:
    explicit SimProcess(const QStringList& extraArgs = {}) {
        // A test may ask for a fixed socket port (a receiver back on its address).
        QStringList args = {"--vxi11-port", "0", "--no-portmap", "--log", LogPath()};
        if (!extraArgs.contains(QStringLiteral("--socket-port"))) args += {"--socket-port", "0"};
        args += extraArgs;
        m_process.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-sim"), args);
        if (!m_process.waitForStarted(5000)) return;
        QByteArray out;
        while (m_socketResource.isEmpty() || m_instrPort == 0) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(5000)) return;
            while (m_process.canReadLine()) {
                const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("SOCKET "))) m_socketResource = line.mid(7);
                if (line.startsWith(QLatin1String("INSTR "))) m_instrPort = line.mid(6).toUShort();
            }
        }
    }
    ~SimProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
        m_process.waitForFinished(1000);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Running() const { return !m_socketResource.isEmpty() && m_instrPort != 0; }
    QString SocketResource() const { return m_socketResource; }
    uint16_t InstrPort() const { return m_instrPort; }
    // For stopping the simulator (SIGSTOP) and letting it go on (SIGCONT).
    qint64 Pid() const { return m_process.processId(); }

    // Waits (up to 3 s) until the log holds at least `count` messages: the
    // simulator handles what arrives on its own threads.
    std::vector<std::string> WaitForLog(size_t count, bool withEvents = false) const {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::string> lines = Log(withEvents);
        while (lines.size() < count && clock.elapsed() < 3000) {
            QThread::msleep(10);
            lines = Log(withEvents);
        }
        return lines;
    }

    // The messages the simulator received, in order; link events ("@...") only when asked for.
    std::vector<std::string> Log(bool withEvents = false) const {
        std::vector<std::string> lines;
        for (const std::string& line : AllLines()) {
            if (line.empty() || line[0] == '!' || (!withEvents && line[0] == '@')) continue;
            lines.push_back(line);
        }
        return lines;
    }

    // What the simulator did not understand or could not measure with ("! ..." lines).
    std::vector<std::string> Problems() const {
        std::vector<std::string> lines;
        for (const std::string& line : AllLines()) {
            if (!line.empty() && line[0] == '!') lines.push_back(line);
        }
        return lines;
    }

private:
    std::vector<std::string> AllLines() const {
        QFile f(LogPath());
        std::vector<std::string> lines;
        if (!f.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.isEmpty()) lines.push_back(line.toStdString());
        }
        return lines;
    }
    QString LogPath() const { return m_dir.path() + QStringLiteral("/commands.log"); }
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socketResource;
    uint16_t m_instrPort = 0;
};

}  // namespace tarvex::test
