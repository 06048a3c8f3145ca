/*
 * Paints a connector from two input heights to one result height, with a filled arrowhead at the
 * result. The lines and the arrowhead share one colour. SetColor and SetAnchors only store their
 * values and call update(), so paintEvent redraws with the new values.
 */
#include "settings/ui/ConnectorDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tarvex::ui {

ConnectorDrawing::ConnectorDrawing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Shape1"));
    // Clicks pass through to the widgets underneath the drawing.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumWidth(24);
}

void ConnectorDrawing::SetColor(const QColor& color) {
    m_color = color;
    update();
}

void ConnectorDrawing::SetAnchors(int firstInput, int secondInput, int result, int resultX) {
    m_first = firstInput;
    m_second = secondInput;
    m_result = result;
    m_resultX = resultX;
    update();
}

void ConnectorDrawing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 1.5);
    p.setPen(pen);
    const int left = 4;
    // The arrow tip is never left of the inputs' start at x=4. The spine stays at least 16 px
    // right of the tip, or 6 px from the right edge, whichever is further. For example, width 28
    // and resultX 0 give tip 4 and spine max(20, 22) = 22.
    const int tip = std::max(left, m_resultX);
    const int spine = std::max(tip + 16, width() - 6);
    // Two inputs joined at the spine, which runs down to an arrow into the result.
    p.drawLine(left, m_first, spine, m_first);
    p.drawLine(left, m_second, spine, m_second);
    p.drawLine(spine, m_first, spine, m_result);
    p.drawLine(spine, m_result, tip + 4, m_result);
    QPainterPath head;
    head.moveTo(tip, m_result);
    head.lineTo(tip + 7, m_result - 4);
    head.lineTo(tip + 7, m_result + 4);
    head.closeSubpath();
    p.fillPath(head, m_color);
}

}  // namespace tarvex::ui
