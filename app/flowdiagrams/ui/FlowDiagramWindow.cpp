/*
 * A fixed-size top-level window shows a rendered flow chart in a picture view beside a Close
 * button, and the user drags the chart up and down with the mouse. The window's own mouse handlers
 * feed a cFlowDrag. MovePicture makes the view's painting and the hidden rate labels follow its
 * top. Each programmatic show runs Load, which places the window, resets the drag, renders the
 * picture once and fills the labels; dragging only repaints that image at a new offset.
 */
#include "flowdiagrams/ui/FlowDiagramWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "base/ui/WindowPlacement.h"
#include "flowdiagrams/FlowPainter.h"

namespace tarvex {

namespace {

// The form's size at design: 13860 twips high at 15 twips per pixel.
constexpr int kFormHeight = 924;
// Closer to the screen's bottom than this (500 twips), the window takes the
// screen's height from its top.
constexpr int kScreenAllowance = 33;
constexpr int kMargin = 8;

}  // namespace

// Shows the chart picture at the drag's top; mouse input goes to the window.
class FlowDiagramWindow::PictureView : public QWidget {
public:
    // Mouse events pass through the view to the window, where PictureArea decides whether the
    // pointer is over the chart.
    PictureView(FlowDiagramWindow& window, QWidget* parent) : QWidget(parent), m_window(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The view is filled white first because the image covers only part of it once it has
        // moved.
        p.fillRect(rect(), Qt::white);
        p.drawImage(QPointF(kMargin, m_window.m_drag.Top()), m_window.m_picture);
    }

private:
    FlowDiagramWindow& m_window;
};

// m_drag is built from m_diagram's chart, which relies on m_diagram being declared before m_drag.
FlowDiagramWindow::FlowDiagramWindow(FlowEdition edition, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_diagram(edition),
      m_drag(m_diagram.Chart().size.height()) {
    setWindowTitle(QStringLiteral("Flow diagram"));
    setObjectName(QStringLiteral("frmFlowDiagram"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // Tracking sends moves without a pressed button too, so the pointer switches between hand and
    // default as it crosses the picture's edge.
    setMouseTracking(true);

    const QSizeF chart = m_diagram.Chart().size;
    m_view = new PictureView(*this, this);
    m_view->setFixedWidth(static_cast<int>(std::ceil(chart.width())) + 2 * kMargin);
    m_cmdClose = new QPushButton(QStringLiteral("Close"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(m_cmdClose, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, kMargin, kMargin, kMargin);
    buttons->addWidget(m_cmdClose);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addLayout(buttons);

    // The click rates ride along over the chart but stay hidden: they are
    // neither shown nor printed.
    for (std::size_t i = 0; i < m_lblN.size(); ++i) {
        m_lblN[i] = new QLabel(m_view);
        m_lblN[i]->setObjectName(QStringLiteral("lblN%1").arg(i));
        m_lblN[i]->hide();
    }
    // The width is view plus button plus margin; the height stays at the design height until
    // PlaceOnScreen adjusts it.
    setFixedSize(m_view->width() + m_cmdClose->sizeHint().width() + kMargin, kFormHeight);
    MovePicture();
}

FlowDiagramWindow::~FlowDiagramWindow() = default;

QRect FlowDiagramWindow::PictureArea() const {
    return m_view->geometry();
}

void FlowDiagramWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous shows, such as restoring from minimized, keep the current picture and offset.
    if (!e->spontaneous()) Load();
}

// What loading the form does: placement, the chart from its start with the
// route drawn into it, the grab pointer and the rate labels.
void FlowDiagramWindow::Load() {
    PlaceOnScreen();
    m_drag = cFlowDrag(m_diagram.Chart().size.height());
    const double dpr = devicePixelRatioF();
    // Rendered once per showing at the screen's pixel ratio; dragging only repaints this image at
    // another offset.
    m_picture = RenderFlowChart(m_diagram.Chart(), m_diagram.ConfigArray(), 1, dpr);
    ShowPointer(FlowPointer::Grab);
    m_diagram.WriteRateLabelsOnShow();
    UpdateRateLabels();
    MovePicture();
}

void FlowDiagramWindow::PlaceOnScreen() {
    // The main window's screen; shown again, the chart stays where the user left it.
    const QRect avail = ui::WindowArea(this);
    if (avail.isEmpty()) return;
    const int frame = frameGeometry().height() - geometry().height();
    // With 900 pixels available and a frame of 30, 924 + 30 + 33 = 987 exceeds 900, so the client
    // area gets 870.
    const bool tall = kFormHeight + frame + kScreenAllowance > avail.height() || m_runsOnInstrument;
    setFixedHeight(tall ? avail.height() - frame : kFormHeight);
    QRect at = frameGeometry();
    // Only the first placement centres the window, tall ones at the screen's top. Later ones keep
    // its position and only fit it into the area.
    if (!m_placed) {
        at.moveCenter(avail.center());
        if (tall) at.moveTop(avail.top());
        m_placed = true;
    }
    move(ui::FitInside(at, avail).topLeft());
}

void FlowDiagramWindow::ShowPointer(FlowPointer p) {
    switch (p) {
        case FlowPointer::Default:
            unsetCursor();
            break;
        case FlowPointer::Grab:
            setCursor(Qt::OpenHandCursor);
            break;
        case FlowPointer::Grabbing:
            setCursor(Qt::ClosedHandCursor);
            break;
    }
}

void FlowDiagramWindow::UpdateRateLabels() {
    for (std::size_t i = 0; i < m_lblN.size(); ++i) {
        m_lblN[i]->setText(m_diagram.RateLabelText(i));
        m_lblN[i]->adjustSize();
    }
}

void FlowDiagramWindow::MovePicture() {
    const FlowChart& chart = m_diagram.Chart();
    for (std::size_t i = 0; i < m_lblN.size(); ++i) {
        // The labels move with the chart by the same margin and offset as the image.
        const QPointF at = chart.rateAnchors[i] + QPointF(kMargin, m_drag.Top());
        m_lblN[i]->move(at.toPoint());
    }
    m_view->update();
}

void FlowDiagramWindow::mousePressEvent(QMouseEvent* e) {
    if (const auto p = m_drag.Press(PictureArea().contains(e->position().toPoint()), e->position().y())) {
        ShowPointer(*p);
    }
}

void FlowDiagramWindow::mouseMoveEvent(QMouseEvent* e) {
    const double before = m_drag.Top();
    ShowPointer(
        m_drag.Move(PictureArea().contains(e->position().toPoint()), e->position().y(), m_view->height()));
    // Repainting only when the top changed keeps plain pointer moves cheap.
    if (m_drag.Top() != before) MovePicture();
}

void FlowDiagramWindow::mouseReleaseEvent(QMouseEvent* e) {
    const double before = m_drag.Top();
    if (const auto p = m_drag.Release(PictureArea().contains(e->position().toPoint()))) ShowPointer(*p);
    // Release may pull the top back within one chart height, so it can move the picture too.
    if (m_drag.Top() != before) MovePicture();
}

void FlowDiagramWindow::mouseDoubleClickEvent(QMouseEvent*) {
    m_drag.ReturnToStart();
    MovePicture();
}

}  // namespace tarvex
