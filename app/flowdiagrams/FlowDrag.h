#pragma once
// Moving the flow chart up and down in its window by dragging: the chart is
// taller than most screens. Distances are device-independent pixels of the
// window; the chart starts 8 pixels below the top and keeps 8 pixels free
// below it at the bottom limit.
#include <optional>

namespace tarvex {

// The pointer to show: the window's default one, or the open ("grab") and
// closed ("grabbing") hand.
enum class FlowPointer { Default, Grab, Grabbing };

class cFlowDrag {
public:
    static constexpr double kStartTop = 8;
    static constexpr double kBottomMargin = 8;

    explicit cFlowDrag(double pictureHeight) : m_height(pictureHeight) {}

    double Top() const { return m_top; }
    bool Dragging() const { return m_dragging; }
    // The whole chart fits into a view of this height: nothing to drag.
    bool Fits(double viewHeight) const { return m_height + kStartTop + kBottomMargin <= viewHeight; }

    // `overPicture`: the pointer is over the chart's part of the window, not
    // over the buttons. A result of nullopt leaves the pointer as it is.
    std::optional<FlowPointer> Press(bool overPicture, double y);
    FlowPointer Move(bool overPicture, double y, double viewHeight);
    std::optional<FlowPointer> Release(bool overPicture);
    // Double click: back to the start.
    void ReturnToStart() { m_top = kStartTop; }

private:
    double m_height;
    double m_top = kStartTop;
    bool m_dragging = false;
    double m_pressY = 0;
    double m_pressTop = kStartTop;
};

}  // namespace tarvex
