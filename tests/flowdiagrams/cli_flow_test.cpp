// `tarvex-cli flow`: the chart with a route from a JSON file or from the
// analysis of a measurement file, written as PNG or SVG.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "FlowTestSupport.h"
#include "TempEnv.h"
#include "flowdiagrams/FlowPainter.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

struct CliResult {
    int exitCode = -1;
    std::string err;
};

CliResult RunFlow(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{"flow"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardError().toStdString()};
}

class CliFlow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    }
    QString Out(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString Write(const char* name, const QByteArray& text) const {
        QFile f(Out(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }
    TempEnv m_env;
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(CliFlow, RouteFromJsonAsPngAndSvg) {
    // The shape `analyse --json` prints: channel 2 failed at N >= 30.
    const QString json = Write("route.json", R"({"channels": [{"channel": 1, "route": [0, 1, 2, 8, 42]},
                                                               {"channel": 2, "route": [1, 2, 8, 9, 10, 42]}]})");
    CliResult r =
        RunFlow({"--edition", "6", "--route", json, "--channel", "2", "--scale", "2", "--out", Out("f.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage png(Out("f.png"));
    ASSERT_EQ(png.size(), QSize(1200, 1816));
    const FlowChart& chart = FlowChartOf(FlowEdition::Ed6);
    EXPECT_EQ(PixelAt(png, chart.Segment(10)->pointAt(0.5), 2), kRouteFailedColour);

    r = RunFlow({"--edition", "7", "--route", Write("bare.json", "[0, 12, 27, 28]"), "--out", Out("f.svg")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QFile svg(Out("f.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("#00ff00"));
    EXPECT_TRUE(text.contains("PASS"));
}

TEST_F(CliFlow, RouteFromTheAnalysisOfAMeasurement) {
    const QString file = QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_fail.txt");
    const CliResult r = RunFlow({"--edition", "5", file, "--out", Out("fail.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage png(Out("fail.png"));
    ASSERT_EQ(png.size(), QSize(600, 908));
    // A continuous disturbance: FAILED at the exceptions.
    EXPECT_EQ(PixelAt(png, FlowChartOf(FlowEdition::Ed5).Segment(22)->pointAt(0.5)), kRouteFailedColour);
}

TEST_F(CliFlow, BadInputIsRefused) {
    const QString file = QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_pass.txt");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--out", Out("x.png")}, "either --route FILE or measurement files"},
        {{"--route", Write("r.json", "[0]"), file, "--out", Out("x.png")}, "either --route"},
        {{"--route", Write("bad.json", "[0, 45]"), "--out", Out("x.png")}, "from 0 to 44"},
        {{"--route", Write("text.json", "route 0 1"), "--out", Out("x.png")}, "not JSON"},
        {{"--route", Write("ch.json", R"({"channels": []})"), "--out", Out("x.png")},
         "no route of channel 1"},
        {{"--route", Write("ok.json", "[0]"), "--out", Out("x.gif")}, ".png or .svg"},
        {{"--route", Out("missing.json"), "--out", Out("x.png")}, "cannot be read"},
        {{file, "--limit", "abc", "--out", Out("x.png")}, "the analysis failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = RunFlow(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(Out("x.png")));
    }
}
