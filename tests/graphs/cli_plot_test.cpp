// tarvex-cli plot: the end graph of measurement files as PNG or SVG.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "FullDisk.h"

namespace {

// Exit code and both output streams, decoded as UTF-8, of one run of the plot command.
struct Outcome {
    int exitCode;
    QString out, err;
};

// Runs tarvex-cli with "plot" put before args and waits up to 60 s. A wait that runs out is only
// recorded as a failure, and the outcome is still returned. env is taken by value, so adding the
// runtime folder never changes the caller's environment. That caller's environment is the system
// one by default, or the one a full-disk case passes in.
Outcome Plot(const QStringList& args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    // The child's Qt wants a runtime folder of its own, or it says so on stderr.
    static QTemporaryDir runtime;
    // Replaces any XDG_RUNTIME_DIR the environment already holds.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{QStringLiteral("plot")} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Only joins the data folder and the name; a missing file shows up later as the command's own
// error.
QString Data(const char* name) {
    return QStringLiteral(TARVEX_TEST_DATA_DIR "/") + QLatin1String(name);
}

// --width and --height are the graph's own size, as the help says: the scale
// labels and the legend of one channel add 45 pixels across and 65 down.
TEST(CliPlot, WidthAndHeightAreTheGraphsAsTheHelpSays) {
    QTemporaryDir dir;
    // The default size 638 × 418 is 593 + 45 by 353 + 65. Asking for 800 × 400 gives 845 × 465, so
    // the margins stay fixed whatever size is asked for.
    const struct {
        QStringList size;
        QSize picture;
    } cases[] = {{{}, {638, 418}}, {{"--width", "800", "--height", "400"}, {845, 465}}};
    for (const auto& c : cases) {
        const QString png = dir.filePath("size.png");
        // The size options go after --out, so their order on the command line must not matter.
        ASSERT_EQ(Plot(QStringList{Data("analyse_pass.txt"), "--out", png} + c.size).exitCode, 0);
        EXPECT_EQ(QImage(png).size(), c.picture) << c.size.join(' ').toStdString();
    }
    // The help must state the same default size that the first case measures.
    QProcess help;
    help.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"plot", "--help"});
    ASSERT_TRUE(help.waitForFinished(30000));
    EXPECT_TRUE(help.readAllStandardOutput().contains("638 x 418"));
}

TEST(CliPlot, FourFilesMakeAPngWithEveryChannelAndTheLimitLines) {
    QTemporaryDir dir;
    const QString png = dir.filePath("end.png");
    const Outcome o = Plot({Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"), Data("analyse4_ch3.txt"),
                            Data("analyse4_ch4.txt"), "--out", png});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    // A successful run writes nothing at all to stderr, not even Qt warnings.
    EXPECT_TRUE(o.err.isEmpty()) << o.err.toStdString();
    EXPECT_EQ(o.out, "Plot written to " + png + "\n");
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 593);
    EXPECT_GT(image.height(), 353);
    // Pure red (limits) and channel 2's QP colour (128, 255, 0) are on it.
    bool red = false, channel2 = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is masked off, so a pixel matches on its colour alone.
            const QRgb c = image.pixel(x, y) & 0xFFFFFF;
            red = red || c == 0xFF0000;
            channel2 = channel2 || c == 0x80FF00;
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(channel2);

    const QString svg = dir.filePath("one.svg");
    // One file with only the QP traces, written as SVG, so that the axis labels can be checked as
    // text.
    ASSERT_EQ(Plot({Data("analyse_pass.txt"), "--out", svg, "--traces", "qp"}).exitCode, 0);
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("dBuV"));
    // A one-minute file (ten seconds of it recorded): the axis spans the
    // minute, readable, not the window's "\\00:06" or " .005 s".
    for (const char* label : {">0 s<", ">6 s/div<", ">60 s<"})
        EXPECT_TRUE(text.contains(label)) << label;
    EXPECT_FALSE(text.contains("\\00:")) << "the window's division label";
    EXPECT_FALSE(text.contains(".005 s")) << "the window's unrounded start";
}

// Every case must fail with exit status 2 and exactly one newline on stderr. For the .ini input
// only the prefix is fixed, since the reason follows it.
TEST(CliPlot, BadInputIsOneErrorLineAndExitStatus2) {
    QTemporaryDir dir;
    const QString png = dir.filePath("x.png");
    struct Case {
        QStringList args;
        QString error;
    } cases[] = {
        {{"nosuch.txt", "--out", png}, "tarvex-cli plot: nosuch.txt: no such file\n"},
        {{Data("analyse_pass.txt"), Data("analyse_fail.txt"), "--out", png},
         "tarvex-cli plot: give one measurement file (one channel) or four (channels 1 to 4), not 2\n"},
        {{Data("analyse_pass.txt"), "--out", dir.filePath("x.jpg")},
         "tarvex-cli plot: " + dir.filePath("x.jpg") + ": give a .png or .svg file\n"},
        {{Data("store_sample.ini"), "--out", png}, "tarvex-cli plot: " + Data("store_sample.ini") + ": "},
        // No warning of Qt's own beside the line.
        {{Data("analyse_pass.txt"), "--out", dir.filePath("gone/x.svg")},
         "tarvex-cli plot: " + dir.filePath("gone/x.svg") +
             ": cannot be written: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = Plot(c.args);
        EXPECT_EQ(o.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(o.err.startsWith(c.error)) << o.err.toStdString();
        EXPECT_EQ(o.err.count('\n'), 1) << o.err.toStdString();
    }
    // png is the output of several cases, and none of them may have created it.
    EXPECT_FALSE(QFile::exists(png));
}

// The picture never lands on an input or on a file of another kind, and is
// complete or not there.
TEST(CliPlot, NeverDestroysInputAndIsCompleteOrNotThere) {
    QTemporaryDir dir;
    QFile in(Data("analyse_pass.txt"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray measurement = in.readAll();
    // Writes the measurement's bytes under a picture's name in the temporary folder, so an input
    // looks like an output by its suffix.
    auto put = [&](const char* name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(measurement);
        return f.fileName();
    };
    const QString asPng = put("m.png"), asSvg = put("m.svg");
    // fullDisk defaults to false, so only the two cases that set it run under the full-disk
    // environment.
    const struct {
        QStringList args;
        QString message;
        bool fullDisk = false;
    } cases[] = {
        {{asPng, "--out", asPng}, asPng + ": would overwrite the input file " + asPng},
        {{Data("analyse_pass.txt"), "--out", asSvg},
         asSvg + ": exists and is a measurement file, not an SVG picture; it is left as it is (give another "
                 "name)"},
        {{Data("analyse_pass.txt"), "--out", dir.filePath("x.png")},
         dir.filePath("x.png") + ": cannot be written: No space left on device",
         true},
        {{Data("analyse_pass.txt"), "--out", dir.filePath("x.svg")},
         dir.filePath("x.svg") + ": cannot be written: No space left on device",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Without a full-disk environment on this machine, those two cases are skipped rather than
        // failed.
        if (c.fullDisk && !tarvex::test::HaveFullDisk()) continue;
        const Outcome o = c.fullDisk ? Plot(c.args, tarvex::test::FullDisk(dir.path(), 1000)) : Plot(c.args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.err, "tarvex-cli plot: " + c.message + "\n");
        EXPECT_TRUE(o.out.isEmpty());
        // Hidden files are listed too, so a leftover temporary or partial picture would fail the
        // check as well as a new visible one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"m.png", "m.svg"}));
        // Both inputs must still hold the exact measurement bytes after every case, including the
        // one that names an input as its output.
        for (const QString& f : {asPng, asSvg}) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), measurement) << f.toStdString();
        }
    }
}

}  // namespace
