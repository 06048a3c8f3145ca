/*
 * Turns pointer press, move and release into the chart's vertical offset and the pointer to show.
 * Press records where a drag began. Move sets the top from that record only while dragging a chart
 * taller than the view. Release ends the drag and bounds the top.
 */
#include "flowdiagrams/FlowDrag.h"

namespace tarvex {

std::optional<FlowPointer> cFlowDrag::Press(bool overPicture, double y) {
    m_pressY = y;
    m_pressTop = m_top;
    m_dragging = true;
    if (overPicture) return FlowPointer::Grabbing;
    return std::nullopt;
}

FlowPointer cFlowDrag::Move(bool overPicture, double y, double viewHeight) {
    if (!overPicture) return FlowPointer::Default;
    if (Fits(viewHeight) || !m_dragging) return m_dragging ? FlowPointer::Grabbing : FlowPointer::Grab;
    // Pressed at y 100 with top 8 and moved to y 50: top is 8 - 50 = -42.
    const double top = m_pressTop - (m_pressY - y);
    const bool reachesBottom = top + m_height + kBottomMargin >= viewHeight;
    if (reachesBottom && top <= kStartTop) {
        m_top = top;
    } else if (reachesBottom) {
        m_top = kStartTop;  // top limit
    } else {
        m_top = viewHeight - m_height - kBottomMargin;  // bottom limit
    }
    return FlowPointer::Grabbing;
}

std::optional<FlowPointer> cFlowDrag::Release(bool overPicture) {
    m_dragging = false;
    // Never further away than one picture height.
    if (m_top > m_height) m_top = m_height;
    if (m_top < -m_height) m_top = -m_height;
    if (overPicture) return FlowPointer::Grab;
    return std::nullopt;
}

}  // namespace tarvex
