#include "settings/ui/ConnectorDrawing.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvex::ui {

ConnectorDrawing::ConnectorDrawing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Shape1"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumWidth(24);
}

void ConnectorDrawing::SetColor(const QColor& color) {
    m_color = color;
    update();
}

void ConnectorDrawing::SetAnchors(int firstInput, int secondInput, int result) {
    m_first = firstInput;
    m_second = secondInput;
    m_result = result;
    update();
}

void ConnectorDrawing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 1.5);
    p.setPen(pen);
    const int left = 2;
    const int spine = width() - 10;
    // Two inputs joined at the spine, which runs down to an arrow into the result.
    p.drawLine(left, m_first, spine, m_first);
    p.drawLine(left, m_second, spine, m_second);
    p.drawLine(spine, m_first, spine, m_result);
    p.drawLine(spine, m_result, left + 4, m_result);
    QPainterPath head;
    head.moveTo(left, m_result);
    head.lineTo(left + 7, m_result - 4);
    head.lineTo(left + 7, m_result + 4);
    head.closeSubpath();
    p.fillPath(head, m_color);
}

}  // namespace tarvex::ui
