#pragma once
// The window "Flow diagram": the chart of one edition with the channel's
// route drawn over it, moved up and down by dragging. One window per edition;
// its owner hands it the route and the click rates (Draw_Lines,
// SetClickrateFD), which stay with the window when it is closed and are drawn
// again when it is shown the next time.
#include <QImage>
#include <QWidget>
#include <array>

#include "flowdiagrams/FlowDiagram.h"
#include "flowdiagrams/FlowDrag.h"

class QLabel;
class QPushButton;

namespace tarvex {

class FlowDiagramWindow : public QWidget {
public:
    explicit FlowDiagramWindow(FlowEdition edition, QWidget* parent = nullptr);
    ~FlowDiagramWindow() override;

    template <class Range>
    void Draw_Lines(const Range& route) {
        m_diagram.Draw_Lines(route);
    }
    template <class Range>
    void SetClickrateFD(const Range& rates) {
        m_diagram.SetClickrateFD(rates);
        UpdateRateLabels();
    }
    const cFlowDiagram& Diagram() const { return m_diagram; }

    // On the receiver itself the window always takes the screen's height.
    void SetRunsOnInstrument(bool on) { m_runsOnInstrument = on; }

    // The chart as drawn at the last showing, route included.
    const QImage& Picture() const { return m_picture; }
    double PictureTop() const { return m_drag.Top(); }
    QPushButton* CloseButton() const { return m_cmdClose; }
    QLabel* RateLabel(int i) const { return m_lblN.at(static_cast<std::size_t>(i)); }
    // The part of the window where the chart is shown (pointer over it: the hands).
    QRect PictureArea() const;

protected:
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    class PictureView;

    void Load();
    void PlaceOnScreen();
    void ShowPointer(FlowPointer p);
    void UpdateRateLabels();
    void MovePicture();

    cFlowDiagram m_diagram;
    cFlowDrag m_drag;
    bool m_runsOnInstrument = false;
    bool m_placed = false;
    QImage m_picture;
    PictureView* m_view = nullptr;
    QPushButton* m_cmdClose = nullptr;
    std::array<QLabel*, cFlowDiagram::kRates> m_lblN{};
};

}  // namespace tarvex
