// The main window's side of exploring a measurement: the "Disturbances"
// page beside "Trace" (the table over the end graph, which moves there with
// the page), the verdict row, the paused state, the shortcuts of the run
// items and the measurement set in one step ("Save all channels as...",
// "Load measurement set...").
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "data/MeasurementSet.h"
#include "data/ResultBuffer.h"
#include "evaluation/ui/DisturbanceTable.h"
#include "graphs/ui/GraphPanel.h"
#include "run/ResultDisplay.h"
#include "run/ui/MeasurementWindow.h"
#include "run/ui/ResultStrip.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

QWidget* MeasurementWindow::BuildDisturbancesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("disturbancesTab"));
    m_disturbances = new DisturbanceTable(m_ctx.state, page);
    m_disturbances->rowSelected = [this](int32_t channel, const DisturbanceRow& row) {
        ZoomToDisturbance(channel, row);
    };
    m_disturbances->rowOpened = [this](int32_t channel, const DisturbanceRow& row) {
        ZoomToDisturbance(channel, row);
        if (m_reports) m_reports->ShowDisturbance(channel, row.index);
    };
    // The end graph comes here while the page is shown (PlaceGraph).
    m_disturbanceGraph = new QWidget(page);
    m_disturbanceGraph->setObjectName(QStringLiteral("disturbanceGraph"));
    auto* graphLayout = new QVBoxLayout(m_disturbanceGraph);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, page);
    split->setObjectName(QStringLiteral("disturbanceSplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(m_disturbances);
    split->addWidget(m_disturbanceGraph);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    // The graph gets the larger part: its level labels need the height.
    split->setSizes({180, 360});
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addWidget(split);
    return page;
}

void MeasurementWindow::PlaceGraph(int tab) {
    if (tab != kTraceTab && tab != kDisturbancesTab) return;
    auto* traceLayout = qobject_cast<QVBoxLayout*>(m_tracePage->layout());
    if (tab == kDisturbancesTab && graphPlaceholder->parentWidget() != m_disturbanceGraph) {
        m_disturbanceGraph->layout()->addWidget(graphPlaceholder);
        graphPlaceholder->show();
    } else if (tab == kTraceTab && graphPlaceholder->parentWidget() != m_tracePage && traceLayout) {
        traceLayout->insertWidget(0, graphPlaceholder, 1);
        graphPlaceholder->show();
    }
}

void MeasurementWindow::BuildExploreMenus() {
    // Beside the per-channel items, which stay as they are.
    save_set_menu = new QAction(QStringLiteral("Save &all channels as..."), this);
    save_set_menu->setObjectName(QStringLiteral("save_set_menu"));
    save_set_menu->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(save_set_menu, &QAction::triggered, this, [this] { SaveSetMenu(); });
    load_set_menu = new QAction(QStringLiteral("Load &measurement set..."), this);
    load_set_menu->setObjectName(QStringLiteral("load_set_menu"));
    load_set_menu->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(load_set_menu, &QAction::triggered, this, [this] { LoadSetMenu(); });
    const QList<QAction*> items = mnuFile->actions();
    const qsizetype save = items.indexOf(save_menu);
    QAction* after = save >= 0 && save + 1 < items.size() ? items[save + 1] : nullptr;
    mnuFile->insertAction(after, load_set_menu);
    mnuFile->insertAction(after, save_set_menu);

    // The run items, shown with their keys in the menu.
    Start_men->setShortcut(QKeySequence(Qt::Key_F5));
    Stop_men->setShortcut(QKeySequence(Qt::Key_F6));
    continue_menu->setShortcut(QKeySequence(Qt::Key_F7));
    cmdStart->setToolTip(QStringLiteral("Start a new measurement (F5)"));
    MeasStopBtn->setToolTip(QStringLiteral("Pause the measurement (F6)"));
    cmdContiue->setToolTip(QStringLiteral("Continue the paused measurement (F7)"));
}

void MeasurementWindow::ShowExplorable() {
    const cProgramState& state = m_ctx.state;
    // The state the window shows (the run's, as last told).
    const bool measuring = m_shownState == RunState::Running;
    for (int32_t n = 1; n <= 4; ++n) {
        const VerdictCell v = ChannelVerdict(state.g_ResultBuffer[static_cast<size_t>(n)].get(), measuring);
        for (ResultStrip* grid : {m_strip, m_resultsPage})
            grid->SetVerdict(n, v.text, v.colour);
    }
    if (m_disturbances != nullptr && !measuring) m_disturbances->Refresh();
}

void MeasurementWindow::ShowPausedState(const RunView& view) {
    // Stopped with a run to continue: paused, and the window says so.
    const bool paused = view.state == RunState::Stopped && view.continueEnabled && !view.measuring;
    if (auto* box = findChild<QGroupBox*>(QStringLiteral("fraRemaining")))
        box->setTitle(paused ? QStringLiteral("Remaining time (paused)") : QStringLiteral("Remaining time"));
    const QString text =
        QStringLiteral("Measurement paused: Continue (F7) resumes it, Start (F5) begins a new one");
    if (paused && !view.acquisitionStoppedAfterError) {
        if (!m_pausedShown || statusBar()->currentMessage() != text) statusBar()->showMessage(text);
        m_pausedShown = true;
    } else if (m_pausedShown) {
        if (statusBar()->currentMessage() == text) statusBar()->clearMessage();
        m_pausedShown = false;
    }
}

void MeasurementWindow::ZoomToDisturbance(int32_t /*channel*/, const DisturbanceRow& row) {
    const double period = m_ctx.state.g_MeasSettings.ExactMeasTime_us() / 1e6;
    const double length = std::max(row.end_s(period) - row.start_s, period);
    // The disturbance in the middle third, at least a tenth of a second around it.
    const double span = std::max(3 * length, 0.1);
    const double begin = row.start_s + length / 2 - span / 2;
    m_graph->ZoomToTime(begin, begin + span);
}

void MeasurementWindow::SaveSetMenu() {
    if (Busy() || m_ctx.state.MeasurementRunning) return;
    if (SaveMeasurementSet(m_ctx.state, m_ctx.messages, m_ctx.wait)) m_unsaved = false;
    CloseIfPending();
}

void MeasurementWindow::LoadSetMenu() {
    LoadWith([this] { LoadMeasurementSet(m_ctx.state, m_ctx.messages, m_ctx.wait, m_TmpMeasSettings); });
}

}  // namespace tarvex::ui
