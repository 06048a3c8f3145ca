// `tarvex-cli identify` against tarvex-sim: the JSON contract and the exit code.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "SimProcess.h"
#include "TempEnv.h"

namespace tarvex {
namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

// The built-in VISA is forced, and TARVEX_VXI11_PORT is removed from the environment, so neither
// the inherited environment nor a set port affects the run. By default the run is asked for JSON,
// and it is given up to 30 s.
CliRun Identify(const QString& resource, const QStringList& extra = {"--json"}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_VISA", "builtin");
    env.remove("TARVEX_VXI11_PORT");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            QStringList{"identify", "--resource", resource} + extra);
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(CliIdentify, JsonObjectForASupportedReceiver) {
    test::TempEnv env;
    // This reply matches the Pirx400 row of the receiver table.
    test::SimProcess sim({"--idn", "Norvik,PIRX 40,100300,4.0", "--opt", "Q12"});
    ASSERT_TRUE(sim.Running());
    const CliRun run = Identify(sim.SocketResource());
    EXPECT_EQ(run.exitCode, 0);
    // The check expects this key order and expects the firmware to keep its decimal point.
    EXPECT_TRUE(run.out.startsWith("{\"receiver_type\":3,\"firmware\":4.0,")) << run.out.toStdString();
    EXPECT_EQ(run.out.count('\n'), 1) << "exactly one object on one line";
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    // There are seven keys, with nothing extra and nothing missing.
    EXPECT_EQ(o.keys().size(), 7);
    EXPECT_EQ(o["receiver_type"].toInt(), 3);
    EXPECT_DOUBLE_EQ(o["firmware"].toDouble(), 4.0);
    EXPECT_TRUE(o["mcm"].toBool());
    EXPECT_TRUE(o["mcm_av"].toBool());
    EXPECT_FALSE(o["q47_mandatory"].toBool());
    EXPECT_DOUBLE_EQ(o["exact_meas_time_us"].toDouble(), 499.973);
    EXPECT_TRUE(o["messages"].toArray().isEmpty());
    // The five simulator log entries are "*IDN?", "*OPT?" and the three setup commands, which are
    // the writes ExpectedCommands gives for type 3.
    EXPECT_EQ(sim.WaitForLog(5).size(), 5u);
}

TEST(CliIdentify, MessagesOfAFailedConnectionInOrder) {
    test::TempEnv env;
    // This identification names no supported receiver.
    test::SimProcess sim({"--idn", "Acme,Scope 9,55,1.0"});
    ASSERT_TRUE(sim.Running());
    CliRun run = Identify(sim.SocketResource());
    EXPECT_EQ(run.exitCode, 2);
    QJsonObject o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o["receiver_type"].toInt(), 0);
    EXPECT_EQ(o["messages"].toArray(), QJsonArray{"Selected Device is not supported!"});

    // When no resource can be opened, the box text changes while MCM_av keeps its true value.
    run = Identify(QStringLiteral("not a resource"));
    EXPECT_EQ(run.exitCode, 2);
    o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o["messages"].toArray(), QJsonArray{"Could not find device. Please check VISA address."});
    EXPECT_TRUE(o["mcm_av"].toBool());

    // As text, a failed connection has no result table: the error line says it.
    run = Identify(sim.SocketResource(), {});
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_EQ(run.err,
              "tarvex-cli identify: " + sim.SocketResource().toUtf8() +
                  ": the identification names no supported receiver (KORA, MELT, VANT, PIRX or DOBNA)\n");
}

// identify, measure and record say the same of the same receiver fault, on
// one line whatever the resource holds, with exit status 2 (1 is a verdict).
TEST(CliIdentify, EveryCommandNamesAReceiverFaultTheSameWay) {
    test::TempEnv env;
    test::SimProcess silent({"--no-reply"});
    ASSERT_TRUE(silent.Running());
    // In the third row the resource contains a line break, and the expected text shows it as a
    // backslash and n, which keeps the message on one line.
    const struct {
        QString resource;
        QString what;
    } faults[] = {
        {"TCPIP::127.0.0.1::1::SOCKET",
         "TCPIP::127.0.0.1::1::SOCKET: could not open the resource (VI_ERROR_RSRC_NFOUND); hint: check the "
         "host and the port, and that the receiver's socket server is on"},
        {silent.SocketResource(), silent.SocketResource() + ": no answer within 10 s (VI_ERROR_TMO)"},
        {"TCPIP::127.0.0.1::1\n::SOCKET", "TCPIP::127.0.0.1::1\\n::SOCKET: could not open the resource"},
    };
    const char* commands[] = {"identify", "measure", "record"};
    for (const auto& f : faults) {
        // The three at once: a silent receiver takes 10 s to be given up.
        QTemporaryDir out;
        QProcess runs[3];
        QProcessEnvironment builtin = QProcessEnvironment::systemEnvironment();
        builtin.insert("TARVEX_VISA", "builtin");
        for (int i = 0; i < 3; ++i) {
            runs[i].setProcessEnvironment(builtin);
            // Every process is started before any is waited on, so the 10 s time-outs overlap.
            runs[i].start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
                          QStringList{commands[i], "--resource", f.resource} +
                              (i == 0 ? QStringList{} : QStringList{"--out", out.path()}));
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(commands[i] + (" " + f.resource).toStdString());
            ASSERT_TRUE(runs[i].waitForFinished(60000));
            EXPECT_EQ(runs[i].exitCode(), 2);
            EXPECT_TRUE(runs[i].readAllStandardOutput().isEmpty());
            const QString err = QString::fromUtf8(runs[i].readAllStandardError());
            EXPECT_TRUE(err.startsWith("tarvex-cli " + QString(commands[i]) + ": " + f.what))
                << err.toStdString();
            // Exactly one line break means the fault text is a single line.
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        }
        EXPECT_TRUE(QDir(out.path()).isEmpty());
    }
}

// A failure says what happened, with the VISA status name and a hint.
TEST(CliIdentify, FailuresNameTheVisaStatusAndGiveAHint) {
    test::TempEnv env;
    test::SimProcess silent({"--no-reply"});
    ASSERT_TRUE(silent.Running());
    const struct {
        QString resource;
        const char* what;
    } cases[] = {
        {"not a resource",
         "could not open the resource (VI_ERROR_INV_RSRC_NAME); a resource reads "
         "TCPIP::host::INSTR (VXI-11), TCPIP::host::port::SOCKET (raw socket) or "
         "GPIB0::address::INSTR"},
        // A bare address: the resource it most likely means.
        {"192.168.1.20", "(VI_ERROR_INV_RSRC_NAME); a resource reads TCPIP::host::INSTR"},
        {"192.168.1.20", "GPIB0::address::INSTR, for example TCPIP::192.168.1.20::INSTR"},
        {silent.SocketResource(), "no answer within 10 s (VI_ERROR_TMO)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource.toStdString());
        const CliRun run = Identify(c.resource);
        EXPECT_EQ(run.exitCode, 2);
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        // The JSON error begins with the resource itself, followed by a colon and a space.
        EXPECT_TRUE(o["error"].toString().startsWith(c.resource + ": ")) << run.out.toStdString();
        EXPECT_TRUE(o["error"].toString().contains(QString::fromLatin1(c.what))) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(("tarvex-cli identify: " + c.resource + ": ").toUtf8()))
            << run.err.toStdString();
    }
}

// On a terminal the wait for the receiver's answers is shown (here a
// pseudo-terminal through util-linux's `script`).
TEST(CliIdentify, ATerminalShowsThatItWaits) {
    if (!QFile::exists("/usr/bin/script")) GTEST_SKIP() << "no /usr/bin/script";
    test::TempEnv env;
    QProcess p;
    // util-linux `script` runs the command quietly, returns the child's exit status and discards
    // its typescript into /dev/null. The quotes keep the binary path as a single shell word.
    p.start("/usr/bin/script",
            {"-qec", "'" TARVEX_BIN_DIR "/tarvex-cli' identify --resource nowhere", "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_TRUE(p.readAllStandardOutput().contains("Waiting for nowhere (up to 10 s per answer)..."));
    // The same run through a pipe must not print the waiting line.
    const CliRun piped = Identify("nowhere", {});
    EXPECT_FALSE(piped.err.contains("Waiting")) << "not on a pipe";
}

// Disabled in the test program's own run, because no simulator may be
// registered with the portmapper meanwhile: CTest runs it on its own under the
// portmapper lock (receiver_identify_vxi11_hint in CMakeLists.txt).
TEST(CliIdentifyPortmapper, DISABLED_Vxi11WithoutAServerHintsAtThePort) {
    test::TempEnv env;
    // No VXI-11 server answers on localhost here, so the hint about the portmapper and
    // TARVEX_VXI11_PORT must appear.
    const CliRun run = Identify("TCPIP::127.0.0.1::INSTR");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(
        run.err.contains("could not open the resource (VI_ERROR_RSRC_NFOUND); hint: a VXI-11 resource is "
                         "found through the portmapper of its host (port 111); without one, give the "
                         "receiver's port: TARVEX_VXI11_PORT=<port>"))
        << run.err.toStdString();
}

}  // namespace
}  // namespace tarvex
