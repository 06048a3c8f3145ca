// `tarvex-cli list`: the disturbances of the final analysis of one
// measurement file (one channel) or four (channels 1 to 4), one row each,
// with the columns and texts of the window's "Disturbances" page: as an
// aligned table, CSV for a spreadsheet or JSON for a script.
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Analysis.h"
#include "CliCommon.h"
#include "MeasOptions.h"
#include "ResultOutput.h"
#include "base/Numbers.h"
#include "data/ResultBuffer.h"
#include "evaluation/DisturbanceList.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

// csv and json cannot both be given (see the excludes in AddListCommand). exceptionsOnly and
// aboveLq become the DisturbanceFilter in Run, and both can apply at once.
struct ListOptions {
    MeasOptions meas;
    bool csv = false;
    bool json = false;
    bool exceptionsOnly = false;
    bool aboveLq = false;
    std::vector<std::string> files;
};

// Each input file gets one ChannelRows, with channel numbers counted from 1. buffer points into
// the cProgramState that Run owns, so a ChannelRows must not outlive that state. rows holds only
// the disturbances that passed the filter.
struct ChannelRows {
    int32_t channel = 0;
    std::string file;
    const cResultBuffer* buffer = nullptr;
    std::vector<DisturbanceRow> rows;
};

// A CSV field, quoted when it holds a separator, a quote or a line break.
QString CsvField(const QString& text) {
    // Fields are quoted only for a comma, a double quote or "\n". For example, a,b becomes "a,b"
    // and say "hi" becomes "say ""hi""".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    // text is const, and QString::replace works in place, so the text is copied first.
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// All output goes through here as UTF-8 bytes on stdout.
void Print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

// The header line is always printed, even when no channel has a row. Every data line starts with
// its channel number, so rows from four files stay apart in one sheet.
void PrintCsv(const std::vector<ChannelRows>& channels) {
    QStringList header{QStringLiteral("Channel")};
    for (int c = 0; c < kDistColumns; ++c)
        header << CsvField(DisturbanceColumnTitle(c));
    Print(header.join(QLatin1Char(',')) + QLatin1Char('\n'));
    for (const ChannelRows& ch : channels) {
        for (const DisturbanceRow& r : ch.rows) {
            QStringList line{QString::number(ch.channel)};
            for (int c = 0; c < kDistColumns; ++c)
                line << CsvField(DisturbanceCell(r, c));
            Print(line.join(QLatin1Char(',')) + QLatin1Char('\n'));
        }
    }
}

void PrintJson(const std::vector<ChannelRows>& channels) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ChannelRows& ch : channels) {
        const cTestResults& t = ch.buffer->m_TestResults;
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const DisturbanceRow& r : ch.rows) {
            // An empty rule code becomes JSON null rather than an empty string.
            const QString rule = DisturbanceRuleCode(r.rule);
            rows.push_back({{"number", r.number},
                            // To the nanosecond (the sample period's resolution is far coarser),
                            // so the number has its short form: 45.997516, not 45.997516000000005.
                            {"start_s", RoundHalfEven(r.start_s, 9)},
                            {"start", DisturbanceCell(r, kDistStart).toStdString()},
                            {"duration_ms", Json32(r.duration_ms)},
                            {"class", DisturbanceClassCode(r.type).toStdString()},
                            {"pk_dbuv", Json32(r.pk_dBuV)},
                            {"qp_dbuv", Json32(r.qp_dBuV)},
                            {"above_lq", r.aboveLq},
                            {"rule", rule.isEmpty() ? nlohmann::ordered_json(nullptr)
                                                    : nlohmann::ordered_json(rule.toStdString())}});
        }
        // Every channel gets an object, even when the filter left it no rows. In that case
        // "disturbances" is an empty array.
        all.push_back({{"channel", ch.channel},
                       {"file", ch.file},
                       {"frequency_khz", ch.buffer->Frequency_kHz()},
                       {"lq_dbuv", Json32(t.m_dbl_Lq)},
                       {"result", t.GetStatusString().toStdString()},
                       {"qualifiers", QualifierCodes(t)},
                       {"disturbances", rows}});
    }
    Print(QString::fromStdString(nlohmann::ordered_json{{"channels", all}}.dump(2)) + QLatin1Char('\n'));
}

void PrintTable(const std::vector<ChannelRows>& channels) {
    bool first = true;
    for (const ChannelRows& ch : channels) {
        const cTestResults& t = ch.buffer->m_TestResults;
        // first puts a blank line between channel blocks but not before the first one.
        if (!first) Print(QStringLiteral("\n"));
        first = false;
        // Lq is shown with one decimal, for example 52.345 becomes 52.3. The file name goes
        // through Shown, as in every other command.
        Print(QStringLiteral("Channel %1 (%2): %3 disturbances, Lq %4 dBuV, %5\n")
                  .arg(ch.channel)
                  .arg(QString::fromStdString(Shown(ch.file)))
                  .arg(ch.rows.size())
                  .arg(t.m_dbl_Lq, 0, 'f', 1)
                  .arg(t.QualifiedStatusString()));
        // A channel without rows prints only its summary line.
        if (ch.rows.empty()) continue;
        // Each column as wide as its widest text; numbers to the right.
        std::vector<qsizetype> width(kDistColumns);
        // Each width is the larger of the title length and the longest cell. For example, an
        // 8-character title with cells of up to 11 characters gives a width of 11.
        for (int c = 0; c < kDistColumns; ++c) {
            width[c] = DisturbanceColumnTitle(c).size();
            for (const DisturbanceRow& r : ch.rows)
                width[c] = std::max(width[c], DisturbanceCell(r, c).size());
        }
        // line takes a function from column index to text, so the header and the data rows share
        // the same padding and alignment.
        auto line = [&](auto cell) {
            QStringList parts;
            for (int c = 0; c < kDistColumns; ++c) {
                const QString text = cell(c);
                // Only the class and rule columns are left-justified. All other columns are
                // right-justified.
                const bool left = c == kDistClass || c == kDistRule;
                parts << (left ? text.leftJustified(width[c]) : text.rightJustified(width[c]));
            }
            // Only the trailing blanks go: the leading ones right-align the first column.
            QString text = parts.join(QStringLiteral("  "));
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            Print(text + QLatin1Char('\n'));
        };
        line([](int c) { return DisturbanceColumnTitle(c); });
        for (const DisturbanceRow& r : ch.rows)
            line([&r](int c) { return DisturbanceCell(r, c); });
    }
}

int Run(const ListOptions& o) {
    cProgramState state;
    const WorkFolder temp(state);
    // notes holds one list per input file, in the same order as o.files. Each note is printed as a
    // warning prefixed with its file name before any output.
    const FileNotes notes = LoadAndAnalyse(o.meas, o.files, state, "list");
    for (std::size_t i = 0; i < notes.size(); ++i) {
        for (const std::string& note : notes[i])
            PrintWarning("list", o.files[i] + ": " + note);
    }
    const DisturbanceFilter filter{o.exceptionsOnly, o.aboveLq};
    std::vector<ChannelRows> channels;
    // Channel n reads g_ResultBuffer[n] and file n-1, so the buffers are indexed from 1. Four
    // files become channels 1 to 4.
    for (int32_t n = 1; n <= static_cast<int32_t>(o.files.size()); ++n) {
        cResultBuffer& buffer = *state.g_ResultBuffer[static_cast<std::size_t>(n)];
        ChannelRows ch{n, o.files[static_cast<std::size_t>(n - 1)], &buffer, {}};
        // ListDisturbances is given the exact sample period, and the filter is then applied to
        // each row it returns.
        for (const DisturbanceRow& r : ListDisturbances(buffer, state.g_MeasSettings.ExactMeasTime_us())) {
            if (filter.Passes(r)) ch.rows.push_back(r);
        }
        channels.push_back(std::move(ch));
    }
    // JSON is checked before CSV, although the excludes on the flags already keep both from being
    // set.
    if (o.json) {
        PrintJson(channels);
    } else if (o.csv) {
        PrintCsv(channels);
    } else {
        PrintTable(channels);
    }
    return 0;
}

}  // namespace

Subcommand AddListCommand(CLI::App& root) {
    auto o = std::make_shared<ListOptions>();
    CLI::App* cmd = root.add_subcommand(
        "list", "List the disturbances the final analysis of one or four measurement files found");
    o->meas.Add(cmd, true);
    auto* csv = cmd->add_flag("--csv", o->csv, "Print comma-separated values, one line per disturbance");
    auto* json = cmd->add_flag("--json", o->json, "Print one JSON object {\"channels\": [...]}");
    // With excludes, CLI11 rejects a command line that gives both --csv and --json.
    csv->excludes(json);
    cmd->add_flag("--exceptions-only", o->exceptionsOnly, "Only disturbances an exception rule was used for");
    cmd->add_flag("--above-lq", o->aboveLq, "Only disturbances whose QP peak lies above Lq");
    cmd->add_option("files", o->files, "Measurement files: one, or four for channels 1 to 4")->required();
    cmd->footer(
        "The columns are those of the window's Disturbances page: start (h:mm:ss.fff), duration,\n"
        "class, PK and QP peak read from the samples, above Lq, and the exception rule used.\n"
        "Exit status: 0 listed, 2 bad usage or input, 130/143 stopped.");
    // Inside the outer lambda, o is its own captured shared_ptr, so capturing by reference in the
    // inner lambda stays valid while RunCommand runs.
    return {cmd, [o]() { return RunCommand("list", o->json, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
