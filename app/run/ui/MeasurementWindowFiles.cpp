// The main window's file actions: loading and saving measurements through
// the engine's file calls, with the window's questions and the pages and
// graphs brought up to date afterwards.
#include "run/ui/MeasurementWindow.h"

#include <QAction>
#include <QTabWidget>
#include <array>
#include <functional>

#include "data/MeasurementFileActions.h"
#include "data/ResultBuffer.h"
#include "evaluation/ResultGrid.h"
#include "graphs/ui/GraphPanel.h"
#include "run/ui/ResultStrip.h"
#include "settings/SettingsPanels.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

void MeasurementWindow::LoadMenu() {
    LoadWith([this] { LoadAllChannels(m_ctx.state, m_ctx.messages, m_ctx.wait, m_TmpMeasSettings); });
}

void MeasurementWindow::LoadWith(const std::function<void()>& load) {
    if (Busy() || m_ctx.state.MeasurementRunning) return;
    cProgramState& state = m_ctx.state;
    // The display traces are decimated for the picture's width, which only
    // the shown graph page has: it is shown before the width is taken, as a
    // run does, and the page the user was on comes back when nothing loads.
    const int shownTab = TabMain->currentIndex();
    SelectTab(kTraceTab);
    m_graph->TakePictureWidth();
    state.CreateResultBuffers();
    // A channel whose facts come back marked loaded was loaded now.
    std::array<bool, 5> before{};
    for (size_t n = 1; n < before.size(); ++n) {
        before[n] = state.g_ResultBuffer[n]->m_ReportFacts.Loaded;
        state.g_ResultBuffer[n]->m_ReportFacts.Loaded = false;
    }
    load();
    bool any = false;
    for (int32_t n = 1; n <= 4; ++n) {
        auto& facts = state.g_ResultBuffer[static_cast<size_t>(n)]->m_ReportFacts;
        if (facts.Loaded) {
            ShowLoadedChannel(n);
            any = true;
        } else {
            facts.Loaded = before[static_cast<size_t>(n)];
        }
    }
    if (any) {
        // The loaded figures are the file's final ones: one caption for them.
        m_grids->SetAnalysisCaption(QStringLiteral("Final Analysis"), kAnalysisLabelBlack);
        // The loaded measurement took the run's place: nothing to continue
        // or to lose (Load asked its own questions before).
        m_run->ForgetRun();
        m_unsaved = false;
        RunViewChanged(m_run->View());
        SelectTab(kTraceTab);
    }
    if (!any) SelectTab(shownTab);
    UpdateForm();
    if (any) m_graph->ShowLoadedMeasurement();
    EnableReportButtons();
    ShowExplorable();
    CloseIfPending();
}

void MeasurementWindow::ShowLoadedChannel(int32_t n) {
    const cReportFacts& f = m_ctx.state.g_ResultBuffer[static_cast<size_t>(n)]->m_ReportFacts;
    ChannelResultTexts t;
    t.clicks = f.lblClicks_;
    t.clickRate = f.lblClickRate_;
    t.contDist = f.lblContDist_;
    // The loaded figures were computed with the limit loaded with them.
    const cMeasSettings& s = m_ctx.state.g_MeasSettings;
    if (n <= s.ChannelCount()) m_loadedLimit[static_cast<size_t>(n)] = s.GetChannelMeasSetting(n).Limit_dBuV;
    t.limit = m_loadedLimit[static_cast<size_t>(n)] ? PlainNumber(*m_loadedLimit[static_cast<size_t>(n)])
                                                    : m_strip->LimitText(n);
    t.lq = f.lblLq_;
    t.clicksAboveLq = f.lblClicksGreateLq_;
    // The file keeps the figure as "( 12% )"; the grid shows it as an analysis does.
    t.clicksAboveLqPercent = f.lblClicksGreateLqPC_;
    if (t.clicksAboveLqPercent.startsWith(QLatin1String("( ")) &&
        t.clicksAboveLqPercent.endsWith(QLatin1String("% )")))
        t.clicksAboveLqPercent = t.clicksAboveLqPercent.mid(2, t.clicksAboveLqPercent.size() - 5);
    m_grids->SetChannelResults(n, t);
    // The graph panel shows the loaded samples' time scale (ShowLoadedMeasurement).
    load_menu->setEnabled(true);
    save_menu->setEnabled(true);
    mnuPrint->setEnabled(true);
}

void MeasurementWindow::SaveMenu() {
    if (Busy() || m_ctx.state.MeasurementRunning) return;
    cProgramState& state = m_ctx.state;
    if (SaveAllChannels(state, m_ctx.messages, m_ctx.wait)) m_unsaved = false;
    CloseIfPending();
}

}  // namespace tarvex::ui
