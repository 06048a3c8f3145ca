// `tarvex-cli report`: the measurement files analysed as `analyse` does, the
// reports written as a PDF with the program's painters; read back with
// pdftotext (every caption and value of the results page, the edition's
// captions, the summary's rows) and pdftoppm (the verdict's colour, the
// route on the flow diagram page).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "FullDisk.h"
#include "PdfReader.h"
#include "TempEnv.h"

using namespace tarvex::test;

namespace {

// The exit code and the raw bytes of stdout and stderr from one run of the built command-line
// program.
struct CliResult {
    int exitCode = -1;
    QByteArray out, err;
};

// The program runs from the build directory with up to 120 seconds to finish. EXPECT rather than
// ASSERT lets a run that does not finish be recorded while the output gathered so far is still
// returned.
CliResult RunCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The name is joined to the test data directory fixed at build time.
QString Data(const char* name) {
    return QStringLiteral(TARVEX_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

// The line of a page's text that holds `caption`, folded.
QString LineWith(const QString& page, const QString& caption) {
    // The caption must be given in folded form, since it is matched against each folded line. The
    // first matching line wins, and no match gives an empty string.
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (Folded(line).contains(caption)) return Folded(line);
    }
    return {};
}

// The values after `caption` on its line.
QStringList ValuesAfter(const QString& page, const QString& caption) {
    // The words after the caption, split on spaces. A line "Frequency 150 kHz" gives {"150",
    // "kHz"}, so a value with spaces comes back in pieces. A caption that is not found gives an
    // empty list.
    const QString line = LineWith(page, caption);
    const int at = line.indexOf(caption);
    if (at < 0) return {};
    return line.mid(at + caption.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The tests skip when the program is not built, but fail when the PDF tools are missing, since
// then no report could be checked.
class CliReport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(TARVEX_BIN_DIR "/tarvex-cli")) GTEST_SKIP() << "tarvex-cli not built";
        if (!HasPoppler()) FAIL() << "pdftotext and pdftoppm are needed (scripts/install-deps)";
    }
    // Every output goes into a temporary directory owned by the fixture, named report.pdf unless
    // another name is given.
    QString Out(const char* name = "report.pdf") const { return dir.filePath(QString::fromLatin1(name)); }
    // The first channel's object from analyse's JSON output. This gives the reference values the
    // report must show.
    QJsonObject Analysed(const QStringList& args) {
        const CliResult r = RunCli(QStringList{"analyse", "--json"} + args);
        return QJsonDocument::fromJson(r.out).object()["channels"].toArray()[0].toObject();
    }
    TempEnv env;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(CliReport, ResultsPageCarriesEveryCaptionAndValueOfTheAnalysis) {
    const QJsonObject c = Analysed({Data("analyse_fail.txt")});
    const CliResult r = RunCli({"report", "--pdf", Out(), Data("analyse_fail.txt")});
    // Exit code 1 is expected because the data file's channel fails, as it does under analyse.
    ASSERT_EQ(r.exitCode, 1) << r.err.toStdString();  // as analyse: the channel failed
    const QStringList pages = PdfPages(Out());
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    const struct {
        QString caption, value;
    } rows[] = {
        {"Clicks ( <= 10 ms )", QString::number(c["clicks_10ms"].toInt())},
        {"Clicks ( > 10 ms, <= 20 ms )", QString::number(c["clicks_10_20ms"].toInt())},
        {"Clicks ( > 20 ms, <= 200 ms )", QString::number(c["clicks_20ms"].toInt())},
        {"Clicks > Lq (Number)", QString::number(c["clicks_above_lq"].toInt())},
        {"Clicks > Lq (Percent)", QString::number(c["upper_quartile"].toDouble())},
        {"Continuous Disturbances", QString::number(c["cont_dist"].toInt())},
        {"Overload Occurred?", "No"},
        {"Overall Correction", "0.00"},
        {"Factor f", "-"},
        {"Frequency", "150 kHz"},
        {"Test Duration (h:mm:ss)", "0:01:00"},
        {"Click Rate per Minute", QString::number(c["click_rate"].toDouble(), 'f', 2)},
        {"L (dBuV)", "66"},
        {"Lq (dBuV)", QString::number(c["lq"].toDouble(), 'f', 1)},
        {"600 ms Rule used", "No"},
        {"Number of Refrigerator Rules Used", QString::number(c["fridge_pairs"].toInt())},
        {"LISN Phase", "-"},
        {"Margin for PK Detector", "0.00"},
    };
    for (const auto& row : rows) {
        const QStringList values = ValuesAfter(page, row.caption);
        ASSERT_FALSE(values.isEmpty()) << row.caption.toStdString() << "\n" << page.toStdString();
        // The value is compared word by word: as many words are taken as the expected text has
        // spaces plus one. "150 kHz" takes two, and "0:01:00" takes one.
        EXPECT_EQ(values.mid(0, static_cast<int>(row.value.count(' ')) + 1).join(' '), row.value)
            << row.caption.toStdString();
    }
    // The attenuation's value is not fixed here; it only has to be a number.
    EXPECT_TRUE(LineWith(page, "Attenuation").contains(QRegularExpression("Attenuation \\d+")));
    const QString text = Folded(page);
    for (const char* t : {"Page 1", "Test report", "Test Lab", "Test Device", "Operator : Test",
                          "Op.Cond. : test", "Comment :", "FAILED"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(t))) << t;
    // A failed channel must show FAILED and never PASSED.
    EXPECT_FALSE(text.contains("PASSED"));

    // The verdict in pure red, nothing in the verdict's green.
    const QImage image = PdfPageImage(Out(), 1, 60);
    // The first page, rendered, must have more than 40 pixels counted near pure red and none near
    // the verdict's green.
    EXPECT_GT(CountColour(image, QColor(255, 0, 0), {}, 40), 40);
    EXPECT_EQ(CountColour(image, QColor(0, 255, 0), {}, 40), 0);
}

TEST_F(CliReport, CaptionsOfTheEditions) {
    // Edition 5 has its own click captions ("< 10 ms" and "10 ms, <= 20 ms"); editions 6 and 7
    // share the other pair. Each edition shows exactly one pair.
    for (const char* edition : {"5", "6", "7"}) {
        ASSERT_EQ(RunCli({"report", "--edition", edition, "--pdf", Out(), Data("analyse_pass.txt")}).exitCode,
                  0);
        const QString text = Folded(PdfPages(Out()).value(0));
        const bool ed5 = QByteArray(edition) == "5";
        EXPECT_EQ(text.contains("Clicks ( < 10 ms )"), ed5) << edition;
        EXPECT_EQ(text.contains("Clicks ( 10 ms, <= 20 ms )"), ed5) << edition;
        EXPECT_EQ(text.contains("Clicks ( <= 10 ms )"), !ed5) << edition;
        EXPECT_EQ(text.contains("Clicks ( > 10 ms, <= 20 ms )"), !ed5) << edition;
    }
}

// With the flow diagram and all pages, the last page is the diagram. It must carry the passed
// route in green (more than 100 pixels counted) and no red.
TEST_F(CliReport, PassedInGreenWithTheRouteOnTheFlowDiagramPage) {
    const CliResult r =
        RunCli({"report", "--flow", "--pages", "all", "--pdf", Out(), Data("analyse_pass.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList pages = PdfPages(Out());
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(Folded(pages[0]).contains("PASSED"));
    EXPECT_TRUE(Folded(pages[1]).contains("Page 2"));
    EXPECT_TRUE(Folded(pages.back()).contains("CISPR 14-1 Ed. 7 (2020)"));
    EXPECT_GT(CountColour(PdfPageImage(Out(), 1, 60), QColor(0, 255, 0), {}, 40), 40) << "the green verdict";
    const QImage flow = PdfPageImage(Out(), pages.size(), 60);
    EXPECT_GT(CountColour(flow, QColor(0, 255, 0), {}, 40), 100) << "the passed route";
    EXPECT_EQ(CountColour(flow, QColor(255, 0, 0), {}, 40), 0);
}

// Four channels' reports in one PDF are numbered through the document, each
// page naming its channel; the flow diagram pages carry their number too.
TEST_F(CliReport, FourChannelsInOnePdfAreNumberedThroughTheDocument) {
    // A failing channel gives exit code 1, so anything up to 1 is accepted.
    const QStringList files = {Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"), Data("analyse4_ch3.txt"),
                               Data("analyse4_ch4.txt")};
    const CliResult r = RunCli(QStringList{"report", "--flow", "--pages", "all", "--pdf", Out()} + files);
    ASSERT_LE(r.exitCode, 1) << r.err.toStdString();
    const QStringList pages = PdfPages(Out());
    ASSERT_GT(pages.size(), 8);
    int channel = 0;
    // Each page must carry "Channel n · page i of N", where i is its position in the document and
    // N the page count. Channel numbers never go down and end at 4. "Page 1" appearing anywhere
    // would mean one channel's numbering restarted.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Channel (\\d) \u00b7 page (\\d+) of (\\d+)"))
                .match(Folded(pages[i]));
        ASSERT_TRUE(m.hasMatch()) << "page " << i + 1 << ": " << Folded(pages[i]).left(200).toStdString();
        EXPECT_EQ(m.captured(2).toInt(), i + 1);
        EXPECT_EQ(m.captured(3).toInt(), pages.size());
        EXPECT_GE(m.captured(1).toInt(), channel) << "channels in order";
        channel = m.captured(1).toInt();
        EXPECT_FALSE(Folded(pages[i]).contains(QStringLiteral("Page 1"))) << "no page restarts at 1";
    }
    EXPECT_EQ(channel, 4);
}

// The summary is one page with one column for each channel, so every row gives four values.
TEST_F(CliReport, SummaryUnderInterpretationTwo) {
    // Ed. 6 evaluates with interpretation 2: channels 3 and 4 show the
    // maximum allowed number of clicks above Lq, not a percentage.
    const QStringList files = {Data("analyse4_ch1.txt"), Data("analyse4_ch2.txt"), Data("analyse4_ch3.txt"),
                               Data("analyse4_ch4.txt")};
    const CliResult r = RunCli(QStringList{"report", "--summary", "--edition", "6", "--pdf", Out()} + files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList pages = PdfPages(Out());
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    const QStringList percent = ValuesAfter(page, "Clicks > Lq [%]");
    ASSERT_EQ(percent.size(), 4) << page.toStdString();
    EXPECT_NE(percent[0], "-");
    EXPECT_NE(percent[1], "-");
    EXPECT_EQ(percent[2], "-");
    EXPECT_EQ(percent[3], "-");
    const QStringList maximum = ValuesAfter(page, "Max. Allowed Nr. of Clicks > Lq");
    ASSERT_EQ(maximum.size(), 4) << page.toStdString();
    EXPECT_EQ(maximum[0], "-");
    EXPECT_EQ(maximum[1], "-");
    EXPECT_NE(maximum[2], "-");
    EXPECT_NE(maximum[3], "-");
    EXPECT_EQ(ValuesAfter(page, "Frequency"),
              QStringList({"150", "kHz", "500", "kHz", "1.4", "MHz", "30", "MHz"}));
    EXPECT_EQ(ValuesAfter(page, "Result"), QStringList({"PASSED", "PASSED", "PASSED", "PASSED"}));
    EXPECT_EQ(ValuesAfter(page, "Clicks ( > 10 ms <= 20 ms )").size(), 4);

    // One file: the other three channels read Invalid, nothing fails.
    ASSERT_EQ(RunCli({"report", "--summary", "--pdf", Out(), files[0]}).exitCode, 0);
    EXPECT_EQ(ValuesAfter(PdfPages(Out()).value(0), "Result"),
              QStringList({"PASSED", "Invalid", "Invalid", "Invalid"}));
}

TEST_F(CliReport, HeaderFileAndUsageErrors) {
    QFile header(Out("header.txt"));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    // Six header lines are written, and each must appear on every page of the report.
    header.write("Acme EMC Lab\nKitchen Mixer KM-3\nJ. Doe\nSpeed 3, 230 V\nFirst line\nSecond line\n");
    header.close();
    ASSERT_EQ(RunCli({"report", "--header", header.fileName(), "--pages", "all", "--pdf", Out(),
                      Data("analyse_fail.txt")})
                  .exitCode,
              1);
    const QStringList pages = PdfPages(Out());
    ASSERT_GE(pages.size(), 2);
    for (const QString& page : pages) {
        const QString text = Folded(page);
        for (const char* t :
             {"Acme EMC Lab", "Kitchen Mixer KM-3", "J. Doe", "Speed 3, 230 V", "First line", "Second line"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(t))) << t;
    }

    // A bad --pages value, two files with this option set, and a folder that does not exist are
    // all usage errors with exit code 2.
    EXPECT_EQ(RunCli({"report", "--pages", "some", "--pdf", Out(), Data("analyse_fail.txt")}).exitCode, 2);
    EXPECT_EQ(RunCli({"report", "--pdf", Out(), Data("analyse_fail.txt"), Data("analyse_pass.txt")}).exitCode,
              2);
    const CliResult unwritable =
        RunCli({"report", "--pdf", "/nonexistent/folder/r.pdf", Data("analyse_fail.txt")});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_TRUE(unwritable.err.contains("cannot be written")) << unwritable.err.toStdString();
}

// A header file is a few lines: a pipe, a device or a file too large for one
// is refused at once, before anything is analysed, and never read for ever.
TEST_F(CliReport, HeaderFilesThatAreNoHeaderAreRefusedAtOnce) {
    // A named pipe, /dev/zero and a 70 KiB file (over the 64 KiB limit) must each be refused by
    // looking at the file before any read.
    const QString fifo = Out("pipe.txt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile big(Out("big.txt"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(70 * 1024, 'x'));
    big.close();
    const struct {
        QString path;
        const char* message;
    } refused[] = {{fifo, "not a regular file"},
                   {QStringLiteral("/dev/zero"), "not a regular file"},
                   {big.fileName(), "larger than 64 KiB: not a report header"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        QProcess p;
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"),
                {"report", "--header", c.path, "--pdf", Out(), Data("analyse_fail.txt")});
        // The wait is limited to ten seconds, and the process is killed if it is still running so
        // the test itself cannot hang. The refusal must come before the PDF exists.
        const bool finished = p.waitForFinished(10000);
        if (!finished) p.kill();
        ASSERT_TRUE(finished) << "still reading";
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(p.readAllStandardError(),
                  "tarvex-cli report: --header " + c.path.toUtf8() + ": " + c.message + "\n");
        EXPECT_FALSE(QFile::exists(Out()));
    }
    // A text where the file belongs: the option is named and what it takes said.
    const CliResult text =
        RunCli({"report", "--header", "ACME Lab", "--pdf", Out(), Data("analyse_fail.txt")});
    EXPECT_EQ(text.exitCode, 2);
    EXPECT_EQ(text.err,
              "tarvex-cli report: --header ACME Lab: no such file (--header takes a file with the "
              "header's lines)\n");
}

// On success, stdout gives exactly one line naming the report's path, and the file is not empty.
TEST_F(CliReport, SaysWhereTheReportWentOrWhyItCouldNotBeWritten) {
    const CliResult r = RunCli({"report", "--pdf", Out(), Data("analyse_pass.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Report written to " + Out().toUtf8() + "\n");
    EXPECT_GT(QFileInfo(Out()).size(), 0);

    // A parent folder that does not exist gives the system's error text on stderr and nothing on
    // stdout.
    const CliResult missing = RunCli({"report", "--pdf", Out("gone/r.pdf"), Data("analyse_pass.txt")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains("cannot be written: No such file or directory"))
        << missing.err.toStdString();
}

// The report never lands on an input or on a file of another kind, and is
// complete or not there: a full disk is an error that leaves an earlier
// report as it was.
TEST_F(CliReport, NeverDestroysInputAndIsCompleteOrNotThere) {
    // Every case below must fail with exit code 2, print one line on stderr, and leave the inputs
    // and old.pdf unchanged byte for byte.
    QFile in(Data("analyse_pass.txt"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray measurement = in.readAll();
    auto put = [&](const char* name, const QByteArray& bytes) {
        QFile f(Out(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString a = put("a.txt", measurement), b = put("b.txt", measurement);
    const QString named = put("named.pdf", measurement);
    const QString header = put("header.pdf", "Lab\nDevice\nOperator\nCondition\n");
    // An earlier report is written first so that each case can show it was not overwritten or
    // truncated.
    ASSERT_EQ(RunCli({"report", "--pdf", Out("old.pdf"), b}).exitCode, 0);
    QFile oldFile(Out("old.pdf"));
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldPdf = oldFile.readAll();
    oldFile.close();
    const bool fullDisk = HaveFullDisk();
    const struct {
        QStringList args;
        QString message;
        bool fullDisk = false;
    } cases[] = {
        {{"--pdf", a, b}, a + ": give a .pdf file"},
        {{"--pdf", b, b}, b + ": give a .pdf file"},
        {{"--pdf", named, b},
         named + ": exists and is a measurement file, not a PDF file; it is left as it is"},
        {{"--pdf", header, "--header", header, b}, header + ": would overwrite the input file " + header},
        {{"--pdf", dir.path(), b}, dir.path() + ": give a .pdf file"},
        {{"--pdf", Out("old.pdf"), b}, Out("old.pdf") + ": cannot be written: No space left on device", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The full-disk case runs only where HaveFullDisk says it can be set up, and FullDisk then
        // supplies the process environment.
        if (c.fullDisk && !fullDisk) continue;
        QProcess p;
        if (c.fullDisk) p.setProcessEnvironment(FullDisk(dir.path(), 4000));
        p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{"report"} + c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.startsWith("tarvex-cli report: " + c.message)) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        for (const auto& [path, bytes] : {std::pair{a, measurement}, std::pair{b, measurement},
                                          std::pair{named, measurement}, std::pair{Out("old.pdf"), oldPdf}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes) << path.toStdString() << " left as it was";
        }
        // Exactly five files exist: a.txt, b.txt, named.pdf, header.pdf and old.pdf. A sixth file
        // would be a partial report or a leftover temporary file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 5) << "nothing partial";
    }
}
