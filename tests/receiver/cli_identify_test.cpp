// `tarvex-cli identify` against tarvex-sim: the JSON contract and the exit code.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "SimProcess.h"
#include "TempEnv.h"

namespace tarvex {
namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
};

CliRun Identify(const QString& resource, const QStringList& extra = {"--json"}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVEX_VISA", "builtin");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
            QStringList{"identify", "--resource", resource} + extra);
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput()};
}

TEST(CliIdentify, JsonObjectForASupportedReceiver) {
    test::TempEnv env;
    test::SimProcess sim({"--idn", "Norvik,PIRX 40,100300,4.0", "--opt", "Q12"});
    ASSERT_TRUE(sim.Running());
    const CliRun run = Identify(sim.SocketResource());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("{\"receiver_type\":3,\"firmware\":4.0,")) << run.out.toStdString();
    EXPECT_EQ(run.out.count('\n'), 1) << "exactly one object on one line";
    const QJsonObject o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o.keys().size(), 7);
    EXPECT_EQ(o["receiver_type"].toInt(), 3);
    EXPECT_DOUBLE_EQ(o["firmware"].toDouble(), 4.0);
    EXPECT_TRUE(o["mcm"].toBool());
    EXPECT_TRUE(o["mcm_av"].toBool());
    EXPECT_FALSE(o["q47_mandatory"].toBool());
    EXPECT_DOUBLE_EQ(o["exact_meas_time_us"].toDouble(), 499.973);
    EXPECT_TRUE(o["messages"].toArray().isEmpty());
    EXPECT_EQ(sim.WaitForLog(5).size(), 5u);
}

TEST(CliIdentify, MessagesOfAFailedConnectionInOrder) {
    test::TempEnv env;
    test::SimProcess sim({"--idn", "Acme,Scope 9,55,1.0"});
    ASSERT_TRUE(sim.Running());
    CliRun run = Identify(sim.SocketResource());
    EXPECT_EQ(run.exitCode, 1);
    QJsonObject o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o["receiver_type"].toInt(), 0);
    EXPECT_EQ(o["messages"].toArray(), QJsonArray{"Selected Device is not supported!"});

    run = Identify(QStringLiteral("not a resource"));
    EXPECT_EQ(run.exitCode, 1);
    o = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(o["messages"].toArray(), QJsonArray{"Could not find device. Please check VISA address."});
    EXPECT_TRUE(o["mcm_av"].toBool());

    run = Identify(sim.SocketResource(), {});
    EXPECT_TRUE(run.out.contains("Message            Selected Device is not supported!"))
        << run.out.toStdString();
}

}  // namespace
}  // namespace tarvex
