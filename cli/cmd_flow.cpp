// `tarvex-cli flow`: the evaluation flow chart of an edition with a channel's
// route drawn over it, written as PNG or SVG. The route comes from a JSON file
// (the output of `analyse --json`, an object with "route", or a bare array of
// flag indices) or from analysing measurement files as `analyse` does, with
// the same edition and analysis options.
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Analysis.h"
#include "CliCommon.h"
#include "MeasOptions.h"
#include "Output.h"
#include "data/ResultBuffer.h"
#include "flowdiagrams/FlowChart.h"
#include "flowdiagrams/FlowPainter.h"
#include "flowdiagrams/FlowRoute.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct FlowOptions {
    MeasOptions meas;
    std::string routeFile;
    int channel = 1;
    std::string out;
    double scale = 1;
    std::vector<std::string> files;
    CLI::App* cmd = nullptr;
};

// The options that only an analysis of measurement files uses.
constexpr const char* kAnalysisOptions[] = {"--limit",
                                            "--margin",
                                            "--frequency",
                                            "--n-type",
                                            "--click-rate",
                                            "--max-clicks-above-lq",
                                            "--settings",
                                            "--repetitive-igniters",
                                            "--settings-from-files"};

// The route of channel `channel` in a parsed JSON document.
FlowRoute RouteFromJson(const nlohmann::json& doc, int channel, const std::string& source) {
    const nlohmann::json* flags = nullptr;
    if (doc.is_array()) {
        flags = &doc;
    } else if (doc.is_object() && doc.contains("route")) {
        flags = &doc["route"];
    } else if (doc.is_object() && doc.contains("channels") && doc["channels"].is_array()) {
        for (const nlohmann::json& c : doc["channels"]) {
            if (c.is_object() && c.value("channel", 0) == channel && c.contains("route")) flags = &c["route"];
        }
        if (flags == nullptr) Fail(source + ": no route of channel " + std::to_string(channel));
    }
    if (flags == nullptr || !flags->is_array()) Fail(source + ": no route (an array of flag indices)");
    FlowRoute route{};
    for (const nlohmann::json& f : *flags) {
        if (!f.is_number_integer() || f.get<long long>() < 0 ||
            f.get<long long>() >= static_cast<long long>(route.size())) {
            // The offending value as text, cut: it may be a large structure.
            std::string shown = f.is_structured() ? (f.is_array() ? "an array" : "an object") : f.dump();
            if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
            Fail(source + ": route flags are whole numbers from 0 to 44, not " + Shown(shown));
        }
        route[f.get<std::size_t>()] = true;
    }
    return route;
}

FlowRoute RouteFromFile(const FlowOptions& o) {
    const QString path = FilePath(o.routeFile);
    if (const std::string problem = InputProblem(path); !problem.empty()) Fail(o.routeFile + ": " + problem);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Fail(o.routeFile + ": cannot be read: " + f.errorString().toStdString());
    const QByteArray text = f.readAll();
    nlohmann::json doc;
    // A route file nests four levels (channels, channel, route, flag): far
    // deeper is no route file, and its values are refused before they are
    // built, as their text would be built by recursion.
    constexpr int kDepthMost = 32;
    bool tooDeep = false;
    try {
        doc = nlohmann::json::parse(text.constData(), text.constData() + text.size(),
                                    [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                                        if (depth > kDepthMost) {
                                            tooDeep = true;
                                            throw std::length_error("nested too deep");
                                        }
                                        return true;
                                    });
    } catch (const nlohmann::json::exception&) {
        Fail(o.routeFile + ": not JSON");
    } catch (const std::length_error&) {
    }
    if (tooDeep) {
        Fail(o.routeFile + ": nested deeper than " + std::to_string(kDepthMost) +
             " levels: not a route (the JSON of analyse, an object with \"route\" or an array of flag "
             "indices)");
    }
    return RouteFromJson(doc, o.channel, o.routeFile);
}

// The route of the analysis of the measurement files, as `analyse` finds it,
// and the edition it was analysed under (a settings file may name it).
FlowRoute RouteFromAnalysis(const FlowOptions& o, int32_t& editionCode) {
    if (o.channel > static_cast<int>(o.files.size()))
        Fail("--channel " + std::to_string(o.channel) + ": the analysis has no channel " +
             std::to_string(o.channel));
    cProgramState state;
    const WorkFolder temp(state);
    const FileNotes notes = LoadAndAnalyse(o.meas, o.files, state, "flow");
    for (std::size_t i = 0; i < notes.size(); ++i) {
        for (const std::string& note : notes[i])
            PrintWarning("flow", o.files[i] + ": " + note);
    }
    editionCode = state.g_MeasSettings.m_FDType;
    const auto& flags =
        state.g_ResultBuffer[static_cast<std::size_t>(o.channel)]->m_TestResults.GetEvalRoute();
    FlowRoute route{};
    for (std::size_t i = 0; i < flags.size() && i < route.size(); ++i)
        route[i] = flags[i];
    return route;
}

void Write(const FlowChart& chart, const FlowRoute& received, const FlowOptions& o, OutputKind kind) {
    OutputFile out(FilePath(o.out), o.out);
    if (kind == OutputKind::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&out.Device());
        svg.setSize(chart.size.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), chart.size));
        svg.setTitle(QStringLiteral("Flow diagram ") + chart.title);
        QPainter p;
        if (!p.begin(&svg)) Fail(o.out + ": cannot be drawn");
        PaintFlowChart(p, chart, received);
        p.end();
    } else if (!RenderFlowChart(chart, received, o.scale).save(&out.Device(), "PNG")) {
        Fail(o.out + ": cannot be drawn");
    }
    out.Commit();
}

int Run(const FlowOptions& o) {
    int32_t code = EditionOption(o.meas.edition);
    const std::optional<OutputKind> kind = PictureKind(Q(o.out));
    if (!kind) Fail(o.out + ": give a .png or .svg file");
    if (o.routeFile.empty() == o.files.empty()) Fail("give either --route FILE or measurement files");
    if (!o.routeFile.empty()) {
        // Nothing is analysed with a route file: an analysis option would be ignored.
        for (const char* name : kAnalysisOptions) {
            if (o.cmd->get_option(name)->count() > 0)
                Fail(std::string(name) + ": is for the analysis of measurement files, not for --route");
        }
    }
    if (!(o.scale > 0 && o.scale <= 16)) Fail("--scale: from above 0 up to 16");
    std::vector<QString> inputs;
    for (const std::string& f : o.files)
        inputs.push_back(FilePath(f));
    if (!o.routeFile.empty()) inputs.push_back(FilePath(o.routeFile));
    if (o.meas.FromFile()) inputs.push_back(FilePath(o.meas.settingsFile));
    CheckOutput(FilePath(o.out), o.out, *kind, inputs);
    if (!o.files.empty()) CheckFiles(o.files);

    const FlowRoute route = o.routeFile.empty() ? RouteFromAnalysis(o, code) : RouteFromFile(o);
    const FlowEdition edition =
        code == 1 ? FlowEdition::Ed5 : (code == 0 ? FlowEdition::Ed6 : FlowEdition::Ed7);
    const FlowChart& chart = FlowChartOf(edition);
    Write(chart, ReceiveRoute(edition, route), o, *kind);
    std::printf("Flow chart written to %s\n", Native(QFileInfo(FilePath(o.out)).absoluteFilePath()).c_str());
    return kExitOk;
}

}  // namespace

Subcommand AddFlowCommand(CLI::App& root) {
    auto o = std::make_shared<FlowOptions>();
    CLI::App* cmd = root.add_subcommand(
        "flow", "Draw the evaluation flow chart of an edition with a channel's route as PNG or SVG");
    o->cmd = cmd;
    cmd->add_option("--route", o->routeFile,
                    "JSON file with the route: the output of analyse --json, {\"route\": [...]} or [...]");
    cmd->add_option("--channel", o->channel, "Channel whose route is drawn (default 1)")
        ->check(CLI::Range(1, 4));
    cmd->add_option("--out", o->out,
                    "Picture to write: .png or .svg (an earlier picture of the kind is replaced, never an "
                    "input or a file of another kind)")
        ->required();
    cmd->add_option("--scale", o->scale, "PNG pixels per chart pixel (default 1)");
    // The edition and the analysis options of `analyse`.
    o->meas.Add(cmd, true);
    cmd->add_option("files", o->files, "Measurement files to analyse: one, or four for channels 1 to 4");
    cmd->footer("Exit status: 0 written, 2 bad usage, input or output, 130/143 stopped.");
    return {cmd, [o]() { return RunCommand("flow", false, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
