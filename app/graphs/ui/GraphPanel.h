#pragma once
// The graph tab's picture (PicSprite) with its scale labels around it, and
// the PK/QP trace boxes of the four channels; implements what the run needs
// of the graphs.
//
// Drawing goes into a persistent picture; the widget shows it. Samples never
// repaint the widget: the window calls RefreshAfterTick() once per timer tick
// and the picture is shown then if anything was drawn. The picture follows
// the widget's size; during a run it keeps the size its columns were taken
// for and is shown scaled until the next complete redraw.
//
// A finished or loaded measurement can be explored: the mouse wheel zooms
// the time around the cursor, a drag pans, a double click or Home shows the
// whole test again; zoomed in, the traces come from the sample files at full
// resolution (cGraphZoom). Under the mouse a readout gives the time and the
// PK and QP level of every shown channel.
#include <QCheckBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "graphs/GraphCanvas.h"
#include "graphs/GraphZoom.h"
#include "graphs/Graphs.h"
#include "graphs/TraceBoxes.h"
#include "run/RunWindow.h"

class QCheckBox;
class QLabel;

namespace tarvex {

class cProgramState;

class cGraphPanel : public QWidget, public IRunGraphs, private ITraceBoxes {
public:
    explicit cGraphPanel(cProgramState& state, QWidget* parent = nullptr);
    ~cGraphPanel() override;

    // The PK/QP trace boxes of the four channels, for the window's traceBoxesPlaceholder.
    QWidget* TraceBoxes();
    // The live graph's time scale labels (RunView::scaleBegin, scaleResolution, scaleEnd).
    void SetTimeScale(const QString& begin, const QString& resolution, const QString& end);
    // Draws the end-of-measurement graph of every channel that has results
    // (after a load, an analysis, or the end of a run).
    void ShowEndGraphs();
    // After a measurement file was loaded: the time labels of the loaded
    // samples (from sample 10 to the last), then the end graphs.
    void ShowLoadedMeasurement();
    // Called once per timer tick: at most one repaint of the picture per call.
    void RefreshAfterTick();
    // Sets state.GraphPictureWidth from the picture's width in device pixels
    // (called by the window when a run starts or a measurement is loaded).
    void TakePictureWidth();

    // IRunGraphs
    void InitEndGraph(int32_t channel) override;
    void ClearPicture() override;
    ILiveGraph* InitGraphLive(int32_t channel) override;
    void UntickLiveTraces(int32_t channel) override;
    void RedrawBackground() override;

    // The trace boxes (chkShowPKTraceLive, chkShowQPTraceLive), channel 1..4.
    QCheckBox* PKBox(int32_t channel) const { return chkShowPKTraceLive[Slot(channel)].data(); }
    QCheckBox* QPBox(int32_t channel) const { return chkShowQPTraceLive[Slot(channel)].data(); }
    // Exploring the end graph (nothing happens during a run). The span is
    // kept inside the test and no shorter than a few samples.
    void ZoomToTime(double begin_s, double end_s);
    void ShowWholeTest();
    bool Zoomed() const { return m_zoom.has_value(); }
    // The time the picture spans now (the whole test unless zoomed).
    struct TimeSpan {
        double begin_s = 0, end_s = 0;
    };
    TimeSpan VisibleTime() const;
    // The readout of the last mouse position over the picture (empty when
    // the mouse is elsewhere or there is nothing to read).
    QString CursorReadout() const;

    // The picture as drawn so far, and the graphs drawing on it.
    const QImage& PictureImage() { return m_picture.Image(); }
    cGraphs& Graphs() { return *m_graphs; }
    // Complete redraws of the picture so far (the panel's tests count them).
    int32_t FullRedraws() const { return m_fullRedraws; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PictureView;
    class LevelScale;
    class TimeScale;

    static size_t Slot(int32_t channel) { return channel >= 1 && channel <= 4 ? size_t(channel) : 0; }
    bool ShowPK(int32_t channel) const override;
    bool ShowQP(int32_t channel) const override;
    // A user clicked a trace box: every channel is redrawn.
    void TraceBoxClicked();
    // Idle, the picture follows the view at once; during a run it is shown scaled.
    void ViewResized();
    // The trace boxes' captions (colour and frequency) of the configured channels.
    void UpdateChannelNames();
    // The picture takes the view's size in device pixels (and the columns
    // the buffers were decimated for); false when it already had it.
    bool FollowViewSize();
    void ShowPicture();
    void ShowScale();
    // The end graph as it is to be seen now: whole or zoomed.
    void ComposeEndView();
    cGraphSpan VisibleSpan() const;
    // Mouse actions on the picture, x in widget pixels.
    void WheelZoom(double x, int steps);
    void Pan(double dx);
    void ShowReadout(double x);
    void HideReadout();
    bool Explorable() const;

    cProgramState& m_state;
    cGraphPicture m_picture;
    std::unique_ptr<cGraphs> m_graphs;
    PictureView* m_view = nullptr;
    LevelScale* m_levels = nullptr;
    TimeScale* m_times = nullptr;
    QLabel* m_readout = nullptr;
    cGraphZoom m_zoomer;
    std::optional<cGraphSpan> m_zoom;
    QPointer<QWidget> m_traceBoxes;
    // Index = channel; 0 unused. The boxes may go with the window's page
    // before the panel does.
    std::array<QPointer<QCheckBox>, 5> chkShowPKTraceLive{};
    std::array<QPointer<QCheckBox>, 5> chkShowQPTraceLive{};
    std::array<QPointer<QLabel>, 5> m_channelNames{};
    int32_t m_fullRedraws = 0;
};

}  // namespace tarvex
