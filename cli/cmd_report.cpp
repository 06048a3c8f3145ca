// `tarvex-cli report`: analyses measurement files as `analyse` does and
// writes the reports as one PDF file: the detailed report of each channel
// (results page, optionally the disturbance pages and the flow diagram), or
// the summary report of the four channels. The pages are drawn by the same
// painters as the desktop program's reports.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "Analysis.h"
#include "CliCommon.h"
#include "Output.h"
#include "ResultOutput.h"
#include "base/UserInterface.h"
#include "data/ResultBuffer.h"
#include "reports/DetailedReport.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPage.h"
#include "reports/ReportPrint.h"
#include "reports/ReportTexts.h"
#include "reports/SummaryReport.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct ReportOptions {
    MeasOptions meas;
    std::vector<std::string> files;
    bool summary = false;
    std::string pages = "none";
    bool flow = false;
    std::string headerFile;
    std::string pdf;
};

// A header is a few lines; more than this is not a header file.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;

// A header file: company, device, operator and operating condition on the
// first four lines, the comment on the lines after them.
ReportHeader ReadHeaderFile(const std::string& path) {
    // A pipe or a device would be read forever; a header is a few lines, so
    // anything larger is refused, not cut.
    // The option is named: a text given where the file belongs ("--header
    // 'ACME Lab'") is then plain to see.
    const std::string named = "--header " + path;
    if (const std::string problem = InputProblem(FilePath(path)); !problem.empty()) {
        if (problem == "no such file")
            Fail(named + ": no such file (--header takes a file with the header's lines)");
        Fail(named + ": " + problem);
    }
    QFile f(FilePath(path));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        Fail(named + ": cannot be read: " + f.errorString().toStdString());
    const QByteArray bytes = f.read(kMaxHeaderBytes + 1);
    if (bytes.size() > kMaxHeaderBytes) Fail(named + ": larger than 64 KiB: not a report header");
    QString text = QString::fromUtf8(bytes);
    // A byte-order mark some editors write is no part of the company name.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    return {line(0), line(1), line(2), line(3), lines.mid(4).join(QStringLiteral("\r\n"))};
}

int Run(const ReportOptions& o) {
    const QString path = FilePath(o.pdf);
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf")) Fail(o.pdf + ": give a .pdf file");
    CheckFiles(o.files);
    std::vector<QString> inputs;
    for (const std::string& f : o.files)
        inputs.push_back(FilePath(f));
    if (!o.headerFile.empty()) inputs.push_back(FilePath(o.headerFile));
    if (o.meas.FromFile()) inputs.push_back(FilePath(o.meas.settingsFile));
    CheckOutput(path, o.pdf, OutputKind::Pdf, inputs);
    const ReportHeader fileHeader = o.headerFile.empty() ? ReportHeader{} : ReadHeaderFile(o.headerFile);
    cProgramState state;
    const WorkFolder temp(state);
    const FileNotes notes = LoadAndAnalyse(o.meas, o.files, state, "report");
    cMeasSettings& s = state.g_MeasSettings;
    const int32_t count = static_cast<int32_t>(o.files.size());
    for (int32_t n = 1; n <= count; ++n) {
        for (const std::string& note : notes[static_cast<std::size_t>(n - 1)])
            PrintWarning("report", o.files[static_cast<std::size_t>(n - 1)] + ": " + note);
    }

    // The header: the file given, else the settings file's, else the one the
    // first measurement file carries.
    if (!o.headerFile.empty()) {
        StoreHeader(fileHeader, s);
    } else if (!o.meas.FromFile()) {
        const cReportFacts& facts = state.g_ResultBuffer[1]->m_ReportFacts;
        StoreHeader(
            {facts.Company_name, facts.Device_name, facts.operator_name, facts.OperatingCond, facts.comment},
            s);
    }

    // Written beside the target: an old report stays whole until the new one is.
    OutputFile out(path, o.pdf);
    std::unique_ptr<QPagedPaintDevice> writer = NewPdfWriter(
        out.Device(), o.summary ? QStringLiteral("Test report (summary)") : QStringLiteral("Test report"));
    bool completed = true;
    {
        PagedReportDocument doc(*writer);
        if (!doc.Begun()) Fail(o.pdf + ": cannot be drawn");
        if (o.summary) {
            PaintSummaryReport(doc, UpdateSummaryReport(state));
        } else {
            DetailedPrintOptions options;
            options.mode = o.pages == "all" ? 1 : (o.pages == "exceptions" ? 2 : 0);
            options.flowDiagram = o.flow;
            CliWaitWindow wait;
            // Several channels in one document: its pages numbered through,
            // each naming its channel ("Channel 2 · page 5 of 12").
            std::vector<int32_t> pages(static_cast<std::size_t>(count) + 1, 0);
            int32_t total = 0, reports = 0;
            for (int32_t n = 1; n <= count; ++n) {
                cTestResults& t = state.g_ResultBuffer[static_cast<std::size_t>(n)]->m_TestResults;
                if (s.m_blnRepetitiveIgniters && t.m_blnValid) t.m_blnRepetetiveIgniters = true;
                pages[static_cast<std::size_t>(n)] =
                    DetailedReportPageCount(FillDetailedReport(t, n, s), state, options);
                total += pages[static_cast<std::size_t>(n)];
                reports += pages[static_cast<std::size_t>(n)] > 0;
            }
            int32_t first = 1;
            for (int32_t n = 1; n <= count && completed; ++n) {
                if (reports > 1) options.numbering = PageNumbering{n, first, total};
                first += pages[static_cast<std::size_t>(n)];
                cTestResults& t = state.g_ResultBuffer[static_cast<std::size_t>(n)]->m_TestResults;
                if (!t.m_blnValid) {
                    PrintWarning("report",
                                 o.files[static_cast<std::size_t>(n - 1)] + ": no result, no report");
                    continue;
                }
                if (n > 1) doc.NewPage();
                // CreateReport marks the result as made in repetitive-igniter mode.
                if (s.m_blnRepetitiveIgniters) t.m_blnRepetetiveIgniters = true;
                completed = PaintDetailedReport(doc, FillDetailedReport(t, n, s), state, options, &wait);
            }
        }
        doc.End();
    }
    writer.reset();
    // Stopped half-way: half a report is no report, and the old one stays.
    if (!completed) ThrowIfStopRequested();
    if (!completed) Fail(o.pdf + ": cannot be written");
    out.Commit();

    // Where the report went, for the user and for scripts that pick it up.
    std::printf("Report written to %s\n", Native(QFileInfo(path).absoluteFilePath()).c_str());

    // A channel without data has no verdict: exit 2, as analyse does.
    std::vector<PrintedChannel> channels;
    for (int32_t n = 1; n <= count; ++n)
        channels.push_back({n, o.files[static_cast<std::size_t>(n - 1)]});
    return VerdictExitStatus(state, channels);
}

}  // namespace

Subcommand AddReportCommand(CLI::App& root) {
    auto o = std::make_shared<ReportOptions>();
    CLI::App* cmd = root.add_subcommand(
        "report",
        "Analyse measurement files and write the detailed report of each channel, or the summary "
        "report of four, as a PDF file");
    o->meas.Add(cmd, true);
    cmd->add_flag("--summary", o->summary,
                  "The summary report of the four channels instead of the detailed ones");
    cmd->add_option("--pages", o->pages, "Disturbance pages: none, all or exceptions (default none)")
        ->check(CLI::IsMember({"none", "all", "exceptions"}));
    cmd->add_flag("--flow", o->flow, "Add the flow diagram page of each channel");
    cmd->add_option("--header", o->headerFile,
                    "Report header: company, device, operator and operating condition on lines 1 to 4, the "
                    "comment after them")
        ->type_name("FILE");
    cmd->add_option("--pdf", o->pdf,
                    "The PDF file to write (.pdf; an earlier PDF is replaced, never an input or a file of "
                    "another kind)")
        ->required();
    cmd->add_option("files", o->files, "Measurement files: one, or four for channels 1 to 4")->required();
    cmd->footer(
        "Exit status: 0 every channel passed, 1 one failed, 2 bad usage, input or output, 130/143 stopped.");
    return {cmd, [o]() { return RunCommand("report", false, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
