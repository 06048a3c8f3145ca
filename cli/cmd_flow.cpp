// `tarvex-cli flow`: the evaluation flow chart of an edition with a channel's
// route drawn over it, written as PNG or SVG. The route comes from a JSON file
// (the output of `analyse --json`, an object with "route", or a bare array of
// flag indices) or from analysing measurement files, which runs `analyse`
// with the same edition and the given analysis options.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSvgGenerator>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "CliCommon.h"
#include "flowdiagrams/FlowChart.h"
#include "flowdiagrams/FlowPainter.h"
#include "flowdiagrams/FlowRoute.h"

namespace tarvex::cli {

namespace {

struct FlowOptions {
    int edition = 7;
    std::string routeFile;
    int channel = 1;
    std::string out;
    double scale = 1;
    std::vector<std::string> files;
    // Passed on to `analyse` when measurement files are given.
    std::vector<std::string> analyseArgs;
};

struct FlowError {
    std::string text;
};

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
        if (flags == nullptr) throw FlowError{source + ": no route of channel " + std::to_string(channel)};
    }
    if (flags == nullptr || !flags->is_array())
        throw FlowError{source + ": no route (an array of flag indices)"};
    FlowRoute route{};
    for (const nlohmann::json& f : *flags) {
        if (!f.is_number_integer() || f.get<long long>() < 0 ||
            f.get<long long>() >= static_cast<long long>(route.size())) {
            throw FlowError{source + ": route flags are whole numbers from 0 to 44, not " + f.dump()};
        }
        route[f.get<std::size_t>()] = true;
    }
    return route;
}

nlohmann::json ParseJson(const QByteArray& text, const std::string& source) {
    try {
        return nlohmann::json::parse(text.constData(), text.constData() + text.size());
    } catch (const nlohmann::json::exception&) {
        throw FlowError{source + ": not JSON"};
    }
}

FlowRoute RouteFromFile(const FlowOptions& o) {
    QFile f(Q(o.routeFile));
    if (!f.open(QIODevice::ReadOnly)) throw FlowError{o.routeFile + ": cannot be read"};
    return RouteFromJson(ParseJson(f.readAll(), o.routeFile), o.channel, o.routeFile);
}

// Runs `tarvex-cli analyse --json` on the measurement files: the same loading
// and analysis as that command, options included.
FlowRoute RouteFromAnalysis(const FlowOptions& o) {
    QStringList args{QStringLiteral("analyse"), QStringLiteral("--json"), QStringLiteral("--edition"),
                     QString::number(o.edition)};
    for (const std::string& a : o.analyseArgs)
        args << Q(a);
    for (const std::string& f : o.files)
        args << Q(f);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        throw FlowError{"the analysis did not finish"};
    // Exit status 1 is a FAILED channel, which has a route all the same.
    if (p.exitCode() != kExitOk && p.exitCode() != kExitFailed) throw FlowError{"the analysis failed"};
    return RouteFromJson(ParseJson(p.readAllStandardOutput(), "analyse"), o.channel, "the analysis");
}

void Write(const FlowChart& chart, const FlowRoute& received, const FlowOptions& o) {
    const QString out = Q(o.out);
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setFileName(out);
        svg.setSize(chart.size.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), chart.size));
        svg.setTitle(QStringLiteral("Flow diagram ") + chart.title);
        QPainter p;
        if (!p.begin(&svg)) throw FlowError{o.out + ": cannot be written"};
        PaintFlowChart(p, chart, received);
        p.end();
        if (!QFileInfo(out).isFile()) throw FlowError{o.out + ": cannot be written"};
        return;
    }
    if (suffix != QLatin1String("png")) throw FlowError{o.out + ": give a .png or .svg file"};
    if (!RenderFlowChart(chart, received, o.scale).save(out, "PNG"))
        throw FlowError{o.out + ": cannot be written"};
}

int Run(const FlowOptions& o) {
    if (o.routeFile.empty() == o.files.empty())
        throw FlowError{"give either --route FILE or measurement files"};
    if (!(o.scale > 0 && o.scale <= 16)) throw FlowError{"--scale: from above 0 up to 16"};
    const FlowEdition edition =
        o.edition == 5 ? FlowEdition::Ed5 : (o.edition == 6 ? FlowEdition::Ed6 : FlowEdition::Ed7);
    const FlowRoute route = o.routeFile.empty() ? RouteFromAnalysis(o) : RouteFromFile(o);
    const FlowChart& chart = FlowChartOf(edition);
    Write(chart, ReceiveRoute(edition, route), o);
    return kExitOk;
}

}  // namespace

Subcommand AddFlowCommand(CLI::App& root) {
    auto o = std::make_shared<FlowOptions>();
    CLI::App* cmd = root.add_subcommand(
        "flow", "Draw the evaluation flow chart of an edition with a channel's route as PNG or SVG");
    cmd->add_option("--edition", o->edition, "CISPR 14-1 edition: 5, 6 or 7 (default 7)")
        ->check(CLI::IsMember({5, 6, 7}));
    cmd->add_option("--route", o->routeFile,
                    "JSON file with the route: the output of analyse --json, {\"route\": [...]} or [...]");
    cmd->add_option("--channel", o->channel, "Channel whose route is drawn (default 1)")
        ->check(CLI::Range(1, 4));
    cmd->add_option("--out", o->out, "Picture to write: .png or .svg")->required();
    cmd->add_option("--scale", o->scale, "PNG pixels per chart pixel (default 1)");
    // The analysis options of `analyse`, handed on unchanged.
    for (const char* name : {"--limit", "--margin", "--frequency", "--n-type", "--click-rate",
                             "--max-clicks-above-lq", "--settings"}) {
        cmd->add_option_function<std::string>(
            name,
            [o, name](const std::string& v) {
                o->analyseArgs.insert(o->analyseArgs.end(), {name, v});
            },
            "As for analyse");
    }
    cmd->add_flag_function(
        "--repetitive-igniters", [o](std::int64_t) { o->analyseArgs.emplace_back("--repetitive-igniters"); },
        "As for analyse");
    cmd->add_option("files", o->files, "Measurement files to analyse: one, or four for channels 1 to 4");
    return {cmd, [o]() {
                try {
                    return Run(*o);
                } catch (const FlowError& e) {
                    std::fprintf(stderr, "tarvex-cli flow: %s\n", e.text.c_str());
                    return kExitUsage;
                }
            }};
}

}  // namespace tarvex::cli
