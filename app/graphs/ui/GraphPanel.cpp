/*
 * Provides the graph panel: the picture view, the level and time scales, a cursor readout, and a
 * detachable row of trace boxes. They are wired to one cGraphs drawing into the panel's own
 * picture and a cGraphZoom for zoomed end views. The panel is itself the ITraceBoxes the graphs
 * read, so a box's state decides what the next composition draws. Complete redraws follow one
 * order: FollowViewSize, compose (live, end or zoomed end), update the time scale, then
 * ShowPicture. An empty m_zoom means the whole test drawn by ComposeEnd. A set m_zoom is a sample
 * span the zoomer composes, and it is changed only while no measurement runs.
 */
#include "graphs/ui/GraphPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTextDocument>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/TimeText.h"
#include "data/ResultBuffer.h"
#include "graphs/GraphColor.h"
#include "graphs/TimeAxis.h"
#include "settings/MeasSettings.h"
#include "state/ProgramState.h"

namespace tarvex {

// Shows the picture, scaled to the widget when their sizes differ (during a
// run after a resize, until the next complete redraw), and takes the mouse
// actions that explore the end graph.
class cGraphPanel::PictureView final : public QWidget {
public:
    PictureView(cGraphPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel) {
        setObjectName(QStringLiteral("PicSprite"));
        // Opaque, because paintEvent covers the whole rectangle with the image.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(200, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMouseTracking(true);
        // Wheel focus lets a wheel turn give the view focus, so the Home key reaches keyPressEvent
        // afterwards.
        setFocusPolicy(Qt::WheelFocus);
    }
    QSize sizeHint() const override { return {cGraphGeometry::kDesignWidth, cGraphGeometry::kDesignHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The picture is scaled without smoothing, so one-pixel trace and grid lines stay in their
        // own colours.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(rect()), m_panel.m_picture.Image());
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_panel.ViewResized();
    }
    void wheelEvent(QWheelEvent* event) override {
        // One notch is 120; touchpads send less at a time and add up.
        m_wheel += event->angleDelta().y();
        const int steps = m_wheel / 120;
        // The remainder is kept. For example, three touchpad events of 50 add up to 150, which
        // gives one step with 30 left over. A total of -130 gives -1 step (division truncates
        // toward zero) with -10 left over.
        m_wheel -= steps * 120;
        if (steps != 0) m_panel.WheelZoom(event->position().x(), steps);
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Only the left button starts a drag.
        if (event->button() == Qt::LeftButton) m_dragFrom = event->position().x();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const double x = event->position().x();
        if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
            m_panel.Pan(x - *m_dragFrom);
            // The drag start moves along with the cursor, so each Pan gets only the distance since
            // the previous move event.
            m_dragFrom = x;
        }
        // The readout follows the cursor whether or not a drag is under way.
        m_panel.ShowReadout(x);
    }
    // Releasing any button ends the drag.
    void mouseReleaseEvent(QMouseEvent*) override { m_dragFrom.reset(); }
    void mouseDoubleClickEvent(QMouseEvent*) override { m_panel.ShowWholeTest(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Home) {
            m_panel.ShowWholeTest();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void leaveEvent(QEvent*) override { m_panel.HideReadout(); }

private:
    cGraphPanel& m_panel;
    int m_wheel = 0;
    std::optional<double> m_dragFrom;
};

// The time labels under the picture at round steps, each over a short tick
// at its time.
class cGraphPanel::TimeScale final : public QWidget {
public:
    TimeScale(cGraphPanel& panel, const QWidget& view, QWidget* parent)
        : QWidget(parent), m_panel(panel), m_view(view) {
        setObjectName(QStringLiteral("timeScale"));
        setFixedHeight(fontMetrics().height() + 5);
    }
    // The labels as drawn last (for the tests and the grid of a zoomed picture).
    const std::vector<cTimeTick>& Ticks() const { return m_ticks; }
    void Update() {
        const TimeSpan span = m_panel.VisibleTime();
        // The width is at least 1 because TimeTicks returns no ticks for zero pixels.
        m_ticks = TimeTicks(span.begin_s, span.end_s, std::max(1, m_view.width()), LabelSpacing());
        update();
    }
    // The spacing is wide enough for the longest label form, plus 16 pixels of gap.
    int LabelSpacing() const { return fontMetrics().horizontalAdvance(QStringLiteral("0:00:00.000")) + 16; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const TimeSpan span = m_panel.VisibleTime();
        if (!(span.end_s > span.begin_s)) return;
        const QFontMetrics fm = fontMetrics();
        // The scales are siblings of the view in the grid, so ticks are offset by the view's left
        // edge relative to this widget.
        const int left = m_view.geometry().left() - geometry().left();
        const int width = m_view.width();
        for (const cTimeTick& t : m_ticks) {
            // For example, a span of 0 to 100 s over 500 pixels puts the 20 s tick at left + 100.
            const int x = left + static_cast<int>(std::lround((t.time_s - span.begin_s) /
                                                              (span.end_s - span.begin_s) * width));
            p.drawLine(x, 0, x, 3);
            // Centred on the tick, but never past either end of the picture.
            const int w = fm.horizontalAdvance(t.text);
            // For example, with left = 0, width 500 and a 40-pixel text, a tick at x = 490 has its
            // text start at 460 instead of 470.
            const int textLeft = std::clamp(x - w / 2, left, left + width - w);
            p.drawText(textLeft, 4 + fm.ascent(), t.text);
        }
    }

private:
    cGraphPanel& m_panel;
    const QWidget& m_view;
    std::vector<cTimeTick> m_ticks;
};

// The level labels down the left side at every grid line, "dBuV" above them.
class cGraphPanel::LevelScale final : public QWidget {
public:
    LevelScale(const QWidget& view, QWidget* parent) : QWidget(parent), m_view(view) {
        setObjectName(QStringLiteral("levelScale"));
        setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("dBuV")) + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm = fontMetrics();
        const int top = m_view.geometry().top() - geometry().top();
        const int height = m_view.height();
        const int right = width() - 4;
        // On a low picture every other label, so that none runs into the next.
        const int step = height / 10 < fm.height() ? 2 : 1;
        for (int i = 0; i <= 10; i += step) {
            const int y = top + i * height / 10;
            // Runs from 100 at the top (i = 0) down to 0 at the bottom (i = 10), matching
            // LevelToY.
            const QString text = QString::number(100 - 10 * i);
            p.drawText(right - fm.horizontalAdvance(text), y + fm.ascent() / 2 - 1, text);
        }
        const QString unit = QStringLiteral("dBuV");
        // The unit is placed one half line above the top label, in the room the layout leaves
        // above the picture.
        p.drawText(right - fm.horizontalAdvance(unit), top - fm.ascent() / 2 - fm.descent() - 2, unit);
    }

private:
    const QWidget& m_view;
};

cGraphPanel::cGraphPanel(cProgramState& state, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_graphs(std::make_unique<cGraphs>(state, state.ExpectedSampleCount, m_picture,
                                         static_cast<const ITraceBoxes&>(*this))),
      m_zoomer(*m_graphs) {
    setObjectName(QStringLiteral("graphPanel"));
    m_view = new PictureView(*this, this);
    m_levels = new LevelScale(*m_view, this);
    m_times = new TimeScale(*this, *m_view, this);
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("cursorReadout"));
    m_readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_readout->setTextFormat(Qt::RichText);

    // Room above the picture for "dBuV" and half of the "100"; the readout
    // sits there on the right.
    const int above = fontMetrics().height() + fontMetrics().ascent() / 2 + 2;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    grid->setRowMinimumHeight(0, above);
    // The level scale spans all three rows, so its labels can reach above and below the picture.
    grid->addWidget(m_levels, 0, 0, 3, 1);
    grid->addWidget(m_readout, 0, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(m_view, 1, 1);
    grid->addWidget(m_times, 2, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // The trace boxes live in the window's place for them; until it takes
    // them they belong to nobody and the panel deletes them.
    m_traceBoxes = new QWidget;
    m_traceBoxes->setObjectName(QStringLiteral("traceBoxes"));
    auto* boxes = new QHBoxLayout(m_traceBoxes);
    boxes->setContentsMargins(0, 0, 0, 0);
    for (int32_t c = 1; c <= 4; ++c) {
        auto* name = new QLabel(m_traceBoxes);
        name->setObjectName(QStringLiteral("traceBoxesChannel_%1").arg(c));
        m_channelNames[Slot(c)] = name;
        auto* pk = new QCheckBox(QStringLiteral("PK"), m_traceBoxes);
        pk->setObjectName(QStringLiteral("chkShowPKTraceLive_%1").arg(c));
        // New channels start with PK unticked and QP ticked.
        pk->setChecked(false);
        auto* qp = new QCheckBox(QStringLiteral("QP"), m_traceBoxes);
        qp->setObjectName(QStringLiteral("chkShowQPTraceLive_%1").arg(c));
        qp->setChecked(true);
        chkShowPKTraceLive[Slot(c)] = pk;
        chkShowQPTraceLive[Slot(c)] = qp;
        // Only a user's click redraws; the program sets the boxes quietly.
        connect(pk, &QCheckBox::clicked, this, [this] { TraceBoxClicked(); });
        connect(qp, &QCheckBox::clicked, this, [this] { TraceBoxClicked(); });
        boxes->addWidget(name);
        boxes->addWidget(pk);
        boxes->addWidget(qp);
        boxes->addSpacing(12);
    }
    boxes->addStretch();
    UpdateChannelNames();
}

cGraphPanel::~cGraphPanel() {
    // If the window has taken the boxes, their parent deletes them. Only an unparented row is
    // deleted here.
    if (m_traceBoxes != nullptr && m_traceBoxes->parent() == nullptr) delete m_traceBoxes.data();
}

QWidget* cGraphPanel::TraceBoxes() {
    return m_traceBoxes;
}

bool cGraphPanel::ShowPK(int32_t channel) const {
    const QCheckBox* box = chkShowPKTraceLive[Slot(channel)];
    // A channel without a box reads as unticked.
    return box != nullptr && box->isChecked();
}

bool cGraphPanel::ShowQP(int32_t channel) const {
    const QCheckBox* box = chkShowQPTraceLive[Slot(channel)];
    return box != nullptr && box->isChecked();
}

void cGraphPanel::UpdateChannelNames() {
    const cMeasSettings& settings = m_state.g_MeasSettings;
    for (int32_t c = 1; c <= 4; ++c) {
        const bool used = c <= std::min(settings.ChannelCount(), 4);
        QLabel* name = m_channelNames[Slot(c)];
        QCheckBox* pk = chkShowPKTraceLive[Slot(c)];
        QCheckBox* qp = chkShowQPTraceLive[Slot(c)];
        // Missing widgets are skipped rather than shown half-set.
        if (name == nullptr || pk == nullptr || qp == nullptr) continue;
        if (used) {
            const cChannelMeasSettings& ch = settings.GetChannelMeasSetting(c);
            // A dot in the channel colour, then the channel frequency, HTML-escaped because the
            // label is rich text.
            name->setText(QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2")
                              .arg(ColorFromBgr(ch.Color()).name(), ch.Frequency_String().toHtmlEscaped()));
        }
        // Hidden boxes keep their checked state, and ShowPK and ShowQP still report it.
        name->setVisible(used);
        pk->setVisible(used);
        qp->setVisible(used);
    }
}

void cGraphPanel::SetTimeScale(const QString& begin, const QString& resolution, const QString& end) {
    m_graphs->Scale.MeasEndBeg = begin;
    m_graphs->Scale.ResLab = resolution;
    m_graphs->Scale.MeasEndEnd = end;
    // The texts are only stored; the visible labels are computed from the visible time.
    ShowScale();
}

void cGraphPanel::ShowScale() {
    // The program's own scale texts stay in Scale (the window keeps them);
    // the panel writes times a reader takes in at a glance.
    m_times->Update();
}

bool cGraphPanel::FollowViewSize() {
    const double ratio = m_view->devicePixelRatioF();
    cGraphGeometry g;
    // Sized in device pixels. For example, a 600-pixel-wide view at ratio 1.5 gives a 900-pixel
    // picture.
    g.pixels = QSize(std::max(1, static_cast<int>(std::lround(m_view->width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(m_view->height() * ratio))));
    // The column count comes from GraphPictureWidth, capped at the display trace length.
    g.columns = std::clamp(m_state.GraphPictureWidth, 1, cResultBuffer::kTracePoints);
    const cGraphGeometry& now = m_picture.Geometry();
    // Returns false and leaves the picture alone when neither the size nor the column count
    // changed.
    if (now.pixels == g.pixels && now.columns == g.columns) return false;
    m_picture.SetGeometry(g);
    return true;
}

void cGraphPanel::ShowPicture() {
    m_picture.TakeChanged();
    m_view->update();
}

void cGraphPanel::ViewResized() {
    // During a run the picture is not recomposed. The old one is shown scaled.
    if (m_state.MeasurementRunning) {
        // Shown scaled until the next complete redraw.
        m_view->update();
        return;
    }
    ShowEndGraphs();
}

void cGraphPanel::ShowEndGraphs() {
    FollowViewSize();
    UpdateChannelNames();
    ComposeEndView();
    // Counts complete redraws, as opposed to tick updates.
    ++m_fullRedraws;
    ShowScale();
    ShowPicture();
}

void cGraphPanel::ShowLoadedMeasurement() {
    // The files are new: nothing of an earlier zoom or its tables holds.
    m_zoom.reset();
    m_zoomer.Forget();
    FollowViewSize();
    const cResultBuffer* first = m_graphs->Buffer(1);
    const int32_t samples = first != nullptr ? first->PKFileLength() / 4 : 0;
    // Draw_Graph_End runs first for the time labels it sets. ShowEndGraphs then clears and
    // composes the picture again.
    m_graphs->DrawAllEndGraphs(10, samples);
    ShowEndGraphs();
}

void cGraphPanel::RefreshAfterTick() {
    // Repaints only if something drew on the picture since it was last shown.
    if (m_picture.TakeChanged()) m_view->update();
}

void cGraphPanel::TakePictureWidth() {
    const double ratio = m_view->devicePixelRatioF();
    // The display traces hold kTracePoints columns: a wider picture is given
    // that many, and shows them stretched.
    m_state.GraphPictureWidth = std::clamp(static_cast<int32_t>(std::lround(m_view->width() * ratio)), 1,
                                           cResultBuffer::kTracePoints);
}

void cGraphPanel::InitEndGraph(int32_t channel) {
    m_graphs->InitEndGraph(channel);
}

void cGraphPanel::ClearPicture() {
    // A new run starts unzoomed, with no stale readout, on a background without traces.
    m_zoom.reset();
    m_zoomer.Forget();
    HideReadout();
    FollowViewSize();
    UpdateChannelNames();
    m_graphs->ComposeStartBackground();
    ++m_fullRedraws;
    ShowScale();
    ShowPicture();
}

ILiveGraph* cGraphPanel::InitGraphLive(int32_t channel) {
    if (channel < 1 || channel > 4) return nullptr;
    cDrawGraphLive& graph = m_graphs->LiveGraph(channel);
    // The live graph is returned as the ILiveGraph that acquisition feeds.
    graph.InitGraphLive(channel);
    return &graph;
}

void cGraphPanel::UntickLiveTraces(int32_t channel) {
    if (Slot(channel) == 0) return;
    for (QCheckBox* box : {PKBox(channel), QPBox(channel)}) {
        // setChecked does not emit clicked, so TraceBoxClicked does not run. The redraw is done
        // below instead.
        if (box != nullptr) box->setChecked(false);
    }
    // What a user unticking them would see, with the limit lines kept in view.
    FollowViewSize();
    // Passing true draws every limit line even though the boxes are now unticked.
    m_graphs->ComposeLive(true);
    ++m_fullRedraws;
    ShowPicture();
}

void cGraphPanel::RedrawBackground() {
    m_view->update();
}

void cGraphPanel::TraceBoxClicked() {
    FollowViewSize();
    // During a run a box click redraws the live picture. Otherwise it redraws the end view, which
    // keeps any zoom.
    if (m_state.MeasurementRunning) {
        m_graphs->ComposeLive();
    } else {
        ComposeEndView();
        ShowScale();
    }
    ++m_fullRedraws;
    ShowPicture();
}

void cGraphPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_levels->update();
    m_times->Update();
}

// ---- exploring the end graph ----

bool cGraphPanel::Explorable() const {
    // Exploring needs an idle program and at least one sample in the whole graph.
    return !m_state.MeasurementRunning && m_zoomer.Whole().count > 0;
}

cGraphSpan cGraphPanel::VisibleSpan() const {
    return m_zoom ? *m_zoom : m_zoomer.Whole();
}

cGraphPanel::TimeSpan cGraphPanel::VisibleTime() const {
    const double period = m_zoomer.Period_s();
    const cGraphSpan span = VisibleSpan();
    // Without a span or period, the scale shows the configured test duration instead.
    if (!(span.count > 0) || !(period > 0))
        return {0, static_cast<double>(m_state.g_MeasSettings.GetMeasDuration_s())};
    // For example, first = 1000, count = 500 and period = 0.01 s give 10 s to 15 s.
    return {span.first * period, span.end() * period};
}

void cGraphPanel::ComposeEndView() {
    if (m_zoom && Explorable()) {
        // The zoom is clamped before the time scale updates, because Update reads the visible time
        // through m_zoom. The resulting ticks then become the zoomed picture's grid times.
        m_zoom = m_zoomer.Clamp(*m_zoom);
        m_times->Update();
        std::vector<double> grid;
        for (const cTimeTick& t : m_times->Ticks())
            grid.push_back(t.time_s);
        m_zoomer.Compose(*m_zoom, grid);
    } else {
        // The whole test is the program's own picture, drawn as it always was.
        m_zoom.reset();
        m_graphs->ComposeEnd();
    }
}

void cGraphPanel::ZoomToTime(double begin_s, double end_s) {
    const double period = m_zoomer.Period_s();
    if (!Explorable() || !(period > 0) || !(end_s > begin_s)) return;
    // For example, 2 s to 3 s at a period of 0.001 s gives first = 2000 and count = 1000, before
    // clamping.
    const cGraphSpan span = m_zoomer.Clamp({begin_s / period, (end_s - begin_s) / period});
    if (span == m_zoomer.Whole()) {
        ShowWholeTest();
        return;
    }
    m_zoom = span;
    ShowEndGraphs();
}

void cGraphPanel::ShowWholeTest() {
    // Nothing is redrawn when the whole test is already shown.
    if (!m_zoom) return;
    m_zoom.reset();
    ShowEndGraphs();
}

void cGraphPanel::WheelZoom(double x, int steps) {
    if (!Explorable()) return;
    const cGraphSpan span = VisibleSpan();
    const double width = std::max(1, m_view->width());
    // The sample under the cursor stays under it.
    const double at = span.first + span.count * std::clamp(x / width, 0.0, 1.0);
    const double count = span.count * std::pow(0.8, steps);
    // For example, a span of [0, 1000) over 500 pixels with the cursor at x = 250 gives at = 500.
    // One step in makes count 800 and first 500 - 500 × 0.8 = 100, so sample 500 stays
    // mid-picture. Negative steps enlarge the span by 1.25 per step.
    const cGraphSpan next = m_zoomer.Clamp({at - (at - span.first) * count / span.count, count});
    // Reaching the whole graph drops the zoom. A span that clamping leaves unchanged, for example
    // one already at kLeastSamples, causes no redraw.
    if (next == m_zoomer.Whole()) {
        ShowWholeTest();
    } else if (!(next == span)) {
        m_zoom = next;
        ShowEndGraphs();
    }
    // The samples under the cursor changed with the zoom, so the readout is refreshed.
    ShowReadout(x);
}

void cGraphPanel::Pan(double dx) {
    if (!m_zoom || !Explorable()) return;
    const cGraphSpan span = *m_zoom;
    const cGraphSpan next =
        m_zoomer.Clamp({span.first - dx / std::max(1, m_view->width()) * span.count, span.count});
    // At either end clamping returns the same span, so no redraw happens.
    if (next == span) return;
    m_zoom = next;
    ShowEndGraphs();
}

void cGraphPanel::ShowReadout(double x) {
    if (!Explorable()) {
        HideReadout();
        return;
    }
    const cGraphSpan span = VisibleSpan();
    const double perPixel = span.count / std::max(1, m_view->width());
    const double column = std::floor(std::clamp(x, 0.0, m_view->width() - 1.0));
    const auto a = static_cast<int64_t>(std::floor(span.first + column * perPixel));
    // b is at least a + 1, so every column covers at least one sample. For example, first = 0,
    // count = 100 over 500 pixels gives 0.2 samples per pixel, and column 7 gives a = 1 and b =
    // max(2, 1) = 2.
    const auto b = std::max(a + 1, static_cast<int64_t>(std::floor(span.first + (column + 1) * perPixel)));
    QStringList parts{QStringLiteral("<b>%1</b>").arg(ClockMs(a * m_zoomer.Period_s()))};
    for (int32_t c = 1; c <= m_graphs->ChannelCount(); ++c) {
        // Channels with both boxes unticked are left out, and so are channels without samples in
        // [a, b).
        if (!ShowPK(c) && !ShowQP(c)) continue;
        const cChannelMeasSettings* settings = m_graphs->ChannelSettings(c);
        float pk = 0, qp = 0;
        if (settings == nullptr || !m_zoomer.Levels(c, a, b, pk, qp)) continue;
        parts << QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2 PK %3 QP %4")
                     .arg(ColorFromBgr(settings->Color()).name(),
                          settings->Frequency_String().toHtmlEscaped(), QString::number(pk, 'f', 1),
                          QString::number(qp, 'f', 1));
    }
    m_readout->setText(parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));
}

void cGraphPanel::HideReadout() {
    m_readout->clear();
}

QString cGraphPanel::CursorReadout() const {
    QTextDocument doc;
    // The readout holds rich text; callers get it as plain text.
    doc.setHtml(m_readout->text());
    return doc.toPlainText();
}

}  // namespace tarvex
