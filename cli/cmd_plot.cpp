// `tarvex-cli plot`: the end-of-measurement graph of one measurement file
// (one channel) or four (channels 1 to 4), with its scale labels and a
// legend, written as PNG or SVG: the window's graph without the window.
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "Analysis.h"
#include "CliCommon.h"
#include "Output.h"
#include "base/ErrorSink.h"
#include "base/MainModule.h"
#include "base/Numbers.h"
#include "data/ResultBuffer.h"
#include "graphs/GraphPlot.h"
#include "graphs/Graphs.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

struct PlotOptions {
    std::vector<std::string> files;
    std::string out;
    int width = cGraphGeometry::kDesignWidth;
    int height = cGraphGeometry::kDesignHeight;
    std::string traces = "both";
};

class PlotTraces final : public ITraceBoxes {
public:
    PlotTraces(bool pk, bool qp) : m_pk(pk), m_qp(qp) {}
    bool ShowPK(int32_t) const override { return m_pk; }
    bool ShowQP(int32_t) const override { return m_qp; }

private:
    bool m_pk, m_qp;
};

// Loads the files into channels 1.. as the window's "Load" does, with the
// display columns taken for a picture `width` pixels wide.
void LoadFiles(cProgramState& state, const PlotOptions& o) {
    const int32_t count = static_cast<int32_t>(o.files.size());
    cMeasSettings& s = state.g_MeasSettings;
    // Four files switch on the click mode with four channels; any other count leaves one channel.
    // Both flags are set before SetToDefault and ResizeChannels, the same order record uses for
    // its settings.
    s.MCM_av = count == 4;
    s.MCM = count == 4;
    s.SetToDefault();
    s.ResizeChannels(count);
    state.GraphPictureWidth = o.width;
    state.CreateResultBuffers();
    for (int32_t n = 1; n <= 4; ++n)
        state.g_ResultBuffer[n]->InitBuffer(n, n <= count ? s.GetChannelMeasSetting(n).Frequency_kHz() : 0);

    LoadMeasurementFiles(o.files, state, "plot");
}

// The legend is built first so the layout can reserve room for its entries around the graph.
// Output goes through OutputFile, so an earlier picture is replaced only at Commit and a Fail
// leaves it as it was.
void Write(cGraphs& graphs, const PlotOptions& o, int32_t columns, OutputKind kind) {
    const std::vector<cPlotLegendEntry> legend = PlotLegend(graphs);
    const cPlotLayout layout = PlotLayout(QSize(o.width, o.height), static_cast<int>(legend.size()));
    OutputFile out(FilePath(o.out), o.out);
    if (kind == OutputKind::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&out.Device());
        // Size and view box are both the layout's total, so one SVG unit is one pixel of the PNG
        // variant.
        svg.setSize(layout.total);
        svg.setViewBox(QRect(QPoint(0, 0), layout.total));
        svg.setTitle(QStringLiteral("End-of-measurement graph"));
        QPainter p;
        if (!p.begin(&svg)) Fail(o.out + ": cannot be drawn");
        PaintEndGraphPlot(p, graphs, layout, columns, legend);
        p.end();
    } else {
        QImage image(layout.total, QImage::Format_RGB32);
        {
            // The painter lives in its own block so it has ended before the image is saved.
            QPainter p(&image);
            PaintEndGraphPlot(p, graphs, layout, columns, legend);
        }
        if (!image.save(&out.Device(), "PNG")) Fail(o.out + ": cannot be drawn");
    }
    out.Commit();
}

int Run(const PlotOptions& o) {
    const std::optional<OutputKind> kind = PictureKind(Q(o.out));
    if (!kind) Fail(o.out + ": give a .png or .svg file");
    CheckFiles(o.files);
    std::vector<QString> inputs;
    for (const std::string& f : o.files)
        inputs.push_back(FilePath(f));
    CheckOutput(FilePath(o.out), o.out, *kind, inputs);

    cProgramState state;
    const WorkFolder temp(state);
    LoadFiles(state, o);

    // Each trace is drawn unless the option names only the other one: "pk" gives PK only, "qp"
    // gives QP only, and "both" gives both.
    const PlotTraces traces(o.traces != "qp", o.traces != "pk");
    cGraphPicture scratch(cGraphGeometry{QSize(o.width, o.height), o.width});
    cGraphs graphs(state, state.ExpectedSampleCount, scratch, traces);
    // The time labels of the loaded samples, as after "Load" (from sample 10).
    const int32_t samples = state.g_ResultBuffer[1]->PKFileLength() / 4;
    graphs.DrawAllEndGraphs(10, samples);
    // The column count is the picture width LoadFiles stored, so every pixel of the graph is one
    // display column.
    Write(graphs, o, state.GraphPictureWidth, *kind);
    std::printf("Plot written to %s\n", Native(QFileInfo(FilePath(o.out)).absoluteFilePath()).c_str());
    return kExitOk;
}

}  // namespace

Subcommand AddPlotCommand(CLI::App& root) {
    // The options sit in a shared pointer because the run callback returned below outlives this
    // function and reads them only when the subcommand runs.
    auto o = std::make_shared<PlotOptions>();
    CLI::App* cmd = root.add_subcommand(
        "plot", "Draw the end-of-measurement graph of one or four measurement files as PNG or SVG");
    cmd->add_option("files", o->files, "Measurement files: one, or four for channels 1 to 4")->required();
    cmd->add_option("--out", o->out,
                    "Picture to write: .png or .svg (an earlier picture of the kind is replaced, never an "
                    "input or a file of another kind)")
        ->required();
    // The upper bound is the buffer's trace point count, because one column is drawn per pixel.
    cmd->add_option("--width", o->width,
                    "Width of the graph itself in pixels, one display column each (default 593); the "
                    "picture adds the scale labels and the legend around it")
        ->check(CLI::Range(100, cResultBuffer::kTracePoints));
    cmd->add_option("--height", o->height,
                    "Height of the graph itself in pixels (default 353); at the defaults a picture of one "
                    "channel is 638 x 418")
        ->check(CLI::Range(100, 10000));
    cmd->add_option("--traces", o->traces, "Traces drawn: pk, qp or both (default both)")
        ->check(CLI::IsMember({"pk", "qp", "both"}));
    cmd->footer("Exit status: 0 written, 2 bad usage, input or output, 130/143 stopped.");
    return {cmd, [o]() { return RunCommand("plot", false, [&] { return Run(*o); }); }};
}

}  // namespace tarvex::cli
