// `tarvex-cli flow`: the chart with a route from a JSON file or from the
// analysis of a measurement file, written as PNG or SVG.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "FlowTestSupport.h"
#include "FullDisk.h"
#include "TempEnv.h"
#include "flowdiagrams/FlowPainter.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

struct CliResult {
    int exitCode = -1;
    std::string err, out;
};

// Runs tarvex-cli with flow put before the arguments, under the given environment, and waits up to
// 60 seconds; a run that does not finish in time fails the calling test, and both streams are read
// only after the wait.
CliResult RunFlow(const QStringList& args,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{"flow"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardError().toStdString(), p.readAllStandardOutput().toStdString()};
}

class CliFlow : public ::testing::Test {
protected:
    // Every test is skipped rather than failed when the binary was not built.
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
    }
    // Out only builds a path in the test's temporary directory; Write also creates the file there
    // and returns its path for use as an argument.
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
    // --channel 2 picks the second entry of channels, and --scale 2 doubles the 600 × 908 Ed. 6
    // picture to 1200 × 1816.
    CliResult r =
        RunFlow({"--edition", "6", "--route", json, "--channel", "2", "--scale", "2", "--out", Out("f.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage png(Out("f.png"));
    ASSERT_EQ(png.size(), QSize(1200, 1816));
    const FlowChart& chart = FlowChartOf(FlowEdition::Ed6);
    // The midpoint of segment 10 is scaled by 2 to find its pixel, which must carry the
    // failed-route colour since flag 10 is on channel 2's route.
    EXPECT_EQ(PixelAt(png, chart.Segment(10)->pointAt(0.5), 2), kRouteFailedColour);

    // A bare array is also accepted as a route; the Ed. 7 SVG must contain the colour #00ff00 and
    // the text PASS.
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
    // Without --route the route comes from analysing the measurement file; at the default scale
    // the Ed. 5 picture keeps its 600 × 908 size.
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
        {{"--route", Out("missing.json"), "--out", Out("x.png")}, "missing.json: no such file"},
        // The analysis's own error, in the words analyse uses.
        {{file, "--limit", "abc", "--out", Out("x.png")}, "--limit: \"abc\" is not a number"},
        {{"--edition", "8", file, "--out", Out("x.png")},
         "--edition: \"8\": Invalid CISPR 14-1 edition!; Valid values: 5, 6, 7"},
        {{"--route", Write("r.json", "[0]"), "--limit", "60", "--out", Out("x.png")},
         "--limit: is for the analysis of measurement files, not for --route"},
        {{file, "--channel", "2", "--out", Out("x.png")}, "--channel 2: the analysis has no channel 2"},
        // Nesting deep enough to end a recursion: refused, never a crash.
        {{"--route", Write("deep.json", QByteArray(200000, '[') + QByteArray(200000, ']')), "--out",
          Out("x.png")},
         "nested deeper than 32 levels"},
        {{"--route", Write("deep2.json", "{\"route\": " + QByteArray(40, '[') + QByteArray(40, ']') + "}"),
          "--out", Out("x.png")},
         "nested deeper than 32 levels"},
        {{"--route", Write("nest.json", "[0, " + QByteArray(20, '[') + "1" + QByteArray(20, ']') + "]"),
          "--out", Out("x.png")},
         "from 0 to 44, not an array"},
        // A settings file that is not one is refused, never read as the defaults.
        {{file, "--settings", file, "--out", Out("x.png")}, "a measurement file, not a settings file"},
    };
    // Every refusal exits with code 2 and a stderr line that starts with the command's prefix and
    // contains the case's message, and x.png, the output named by every case, is never created.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The nesting cases show the limit: 200000 brackets, or 40 inside an object, are refused
        // as deeper than 32 levels, while 21 levels inside an array stay under it and fail on an
        // element that is not a number.
        const CliResult r = RunFlow(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("tarvex-cli flow: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The first newline sitting at size - 1 means the only newline is the last character, so
        // the message is a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_FALSE(QFile::exists(Out("x.png")));
    }
}

// The chart never lands on an input or on a file of another kind, is complete
// or not there, and says where it went.
TEST_F(CliFlow, NeverDestroysInputAndIsCompleteOrNotThere) {
    const QString measurement = QStringLiteral(TARVEX_TEST_DATA_DIR "/analyse_pass.txt");
    QFile in(measurement);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // route.svg holds a JSON route despite its name and named.png holds the measurement's bytes,
    // so the cases can aim the output at an input and at a file of another kind.
    const QString route = Write("route.svg", "[0, 12, 27, 28]");
    const QString named = Write("named.png", bytes);
    const struct {
        QStringList args;
        std::string message;
        bool fullDisk = false;
    } cases[] = {
        {{"--route", route, "--out", route}, route.toStdString() + ": would overwrite the input file"},
        {{measurement, "--out", named},
         named.toStdString() + ": exists and is a measurement file, not a PNG picture; it is left as it is"},
        {{measurement, "--out", Out("f.svg")},
         Out("f.svg").toStdString() + ": cannot be written: No space left "
                                      "on device",
         true},
        {{"--route", route, "--out", Out("f.png")},
         Out("f.png").toStdString() + ": cannot be written: No space "
                                      "left on device",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Full-disk cases are skipped when HaveFullDisk returns false; when run, they use the
        // environment FullDisk builds for the temporary directory.
        if (c.fullDisk && !HaveFullDisk()) continue;
        const CliResult r = c.fullDisk ? RunFlow(c.args, FullDisk(m_dir.path(), 1000)) : RunFlow(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("tarvex-cli flow: " + c.message, 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Hidden files are listed too, so a leftover partial or temporary output would show up;
        // the directory must hold just the two inputs, and named.png must keep its bytes.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"named.png", "route.svg"}));
        QFile f(named);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
    }
    // A successful write exits 0 and reports the written path on stdout as one line.
    const CliResult written = RunFlow({"--route", route, "--out", Out("f.svg")});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "Flow chart written to " + Out("f.svg").toStdString() + "\n");
}
