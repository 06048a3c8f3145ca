#include "graphs/ui/GraphPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "data/ResultBuffer.h"
#include "graphs/GraphColor.h"
#include "settings/MeasSettings.h"
#include "state/ProgramState.h"

namespace tarvex {

// Shows the picture, scaled to the widget when their sizes differ (during a
// run after a resize, until the next complete redraw).
class cGraphPanel::PictureView final : public QWidget {
public:
    PictureView(cGraphPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel) {
        setObjectName(QStringLiteral("PicSprite"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(200, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return {cGraphGeometry::kDesignWidth, cGraphGeometry::kDesignHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(rect()), m_panel.m_picture.Image());
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_panel.ViewResized();
    }

private:
    cGraphPanel& m_panel;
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
        for (int i = 0; i <= 10; ++i) {
            const int y = top + i * height / 10;
            const QString text = QString::number(100 - 10 * i);
            p.drawText(right - fm.horizontalAdvance(text), y + fm.ascent() / 2 - 1, text);
        }
        const QString unit = QStringLiteral("dBuV");
        p.drawText(right - fm.horizontalAdvance(unit), top - fm.ascent() / 2 - fm.descent() - 2, unit);
    }

private:
    const QWidget& m_view;
};

cGraphPanel::cGraphPanel(cProgramState& state, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_graphs(std::make_unique<cGraphs>(state, state.ExpectedSampleCount, m_picture,
                                         static_cast<const ITraceBoxes&>(*this))) {
    setObjectName(QStringLiteral("graphPanel"));
    m_view = new PictureView(*this, this);
    m_levels = new LevelScale(*m_view, this);
    MeasEndBeg = new QLabel(QStringLiteral("0 s"), this);
    MeasEndBeg->setObjectName(QStringLiteral("MeasEndBeg"));
    ResLab = new QLabel(this);
    ResLab->setObjectName(QStringLiteral("ResLab"));
    MeasEndEnd = new QLabel(this);
    MeasEndEnd->setObjectName(QStringLiteral("MeasEndEnd"));

    auto* times = new QHBoxLayout;
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(MeasEndBeg);
    times->addStretch();
    times->addWidget(ResLab);
    times->addStretch();
    times->addWidget(MeasEndEnd);

    // Room above the picture for "dBuV" and half of the "100".
    const int above = fontMetrics().height() + fontMetrics().ascent() / 2 + 2;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    grid->setRowMinimumHeight(0, above);
    grid->addWidget(m_levels, 0, 0, 3, 1);
    grid->addWidget(m_view, 1, 1);
    grid->addLayout(times, 2, 1);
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
    if (m_traceBoxes != nullptr && m_traceBoxes->parent() == nullptr) delete m_traceBoxes.data();
}

QWidget* cGraphPanel::TraceBoxes() {
    return m_traceBoxes;
}

bool cGraphPanel::ShowPK(int32_t channel) const {
    const QCheckBox* box = chkShowPKTraceLive[Slot(channel)];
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
        if (name == nullptr || pk == nullptr || qp == nullptr) continue;
        if (used) {
            const cChannelMeasSettings& ch = settings.GetChannelMeasSetting(c);
            name->setText(QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2")
                              .arg(ColorFromBgr(ch.Color()).name(), ch.Frequency_String().toHtmlEscaped()));
        }
        name->setVisible(used);
        pk->setVisible(used);
        qp->setVisible(used);
    }
}

void cGraphPanel::SetTimeScale(const QString& begin, const QString& resolution, const QString& end) {
    m_graphs->Scale.MeasEndBeg = begin;
    m_graphs->Scale.ResLab = resolution;
    m_graphs->Scale.MeasEndEnd = end;
    ShowScale();
}

void cGraphPanel::ShowScale() {
    MeasEndBeg->setText(m_graphs->Scale.MeasEndBeg);
    ResLab->setText(m_graphs->Scale.ResLab);
    MeasEndEnd->setText(m_graphs->Scale.MeasEndEnd);
}

bool cGraphPanel::FollowViewSize() {
    const double ratio = m_view->devicePixelRatioF();
    cGraphGeometry g;
    g.pixels = QSize(std::max(1, static_cast<int>(std::lround(m_view->width() * ratio))),
                     std::max(1, static_cast<int>(std::lround(m_view->height() * ratio))));
    g.columns = std::clamp(m_state.GraphPictureWidth, 1, cResultBuffer::kTracePoints);
    const cGraphGeometry& now = m_picture.Geometry();
    if (now.pixels == g.pixels && now.columns == g.columns) return false;
    m_picture.SetGeometry(g);
    return true;
}

void cGraphPanel::ShowPicture() {
    m_picture.TakeChanged();
    m_view->update();
}

void cGraphPanel::ViewResized() {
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
    m_graphs->ComposeEnd();
    ++m_fullRedraws;
    ShowScale();
    ShowPicture();
}

void cGraphPanel::ShowLoadedMeasurement() {
    FollowViewSize();
    const cResultBuffer* first = m_graphs->Buffer(1);
    const int32_t samples = first != nullptr ? first->PKFileLength() / 4 : 0;
    m_graphs->DrawAllEndGraphs(10, samples);
    ShowEndGraphs();
}

void cGraphPanel::RefreshAfterTick() {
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
    graph.InitGraphLive(channel);
    return &graph;
}

void cGraphPanel::UntickLiveTraces(int32_t channel) {
    if (Slot(channel) == 0) return;
    for (QCheckBox* box : {PKBox(channel), QPBox(channel)}) {
        if (box != nullptr) box->setChecked(false);
    }
    // What a user unticking them would see, with the limit lines kept in view.
    FollowViewSize();
    m_graphs->ComposeLive(true);
    ++m_fullRedraws;
    ShowPicture();
}

void cGraphPanel::RedrawBackground() {
    m_view->update();
}

void cGraphPanel::TraceBoxClicked() {
    FollowViewSize();
    if (m_state.MeasurementRunning) {
        m_graphs->ComposeLive();
    } else {
        m_graphs->ComposeEnd();
        ShowScale();
    }
    ++m_fullRedraws;
    ShowPicture();
}

void cGraphPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_levels->update();
}

}  // namespace tarvex
