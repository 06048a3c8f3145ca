#pragma once
// A stand-in for the graph panel until the graphs arrive: a black picture
// with nothing drawn, and no trace boxes. Same interface as the real one.
#include <QLabel>
#include <QWidget>

#include "run/RunWindow.h"
#include "state/ProgramState.h"

namespace tarvex {

class cGraphPanel : public QWidget, public IRunGraphs {
public:
    explicit cGraphPanel(cProgramState& state, QWidget* parent = nullptr)
        : QWidget(parent), m_state(state), m_boxes(new QWidget(this)) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setMinimumSize(560, 260);
    }
    QWidget* TraceBoxes() { return m_boxes; }
    void SetTimeScale(const QString&, const QString&, const QString&) {}
    void ShowEndGraphs() {}
    void RefreshAfterTick() {}
    void TakePictureWidth() {
        m_state.GraphPictureWidth = static_cast<int32_t>(width() * devicePixelRatioF());
    }
    void InitEndGraph(int32_t) override {}
    void ClearPicture() override {}
    ILiveGraph* InitGraphLive(int32_t) override { return nullptr; }
    void UntickLiveTraces(int32_t) override {}
    void RedrawBackground() override {}

private:
    cProgramState& m_state;
    QWidget* m_boxes;
};

}  // namespace tarvex
