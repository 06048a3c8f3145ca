/*
 * Keeps one ReportWindow per channel in a five-slot array indexed by channel number, with slot 0
 * unused; each window is made on first need and reused after that. PrepareReport, ShowVerdictLabel
 * and CreateReport ignore any channel outside 1..4. CreateReport fills the header from the shared
 * settings and the report from the channel's result buffer, then places and shows the window and
 * passes the results to the flow diagrams. The summary window and the header editor are made on
 * the stack and run modally. The disturbance window is one heap widget, tracked through a
 * QPointer.
 */
#include "reports/ui/ReportWindows.h"

#include "base/RegistryStore.h"
#include "base/ui/WindowPlacement.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPlacement.h"
#include "reports/ui/DisturbanceDetailWindow.h"
#include "reports/ui/ReportSettingsDialog.h"
#include "reports/ui/SummaryReportWindow.h"
#include "settings/MeasSettings.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

ReportWindows::ReportWindows(ReportContext context, QWidget* mainWindow)
    : m_ctx(std::move(context)), m_main(mainWindow) {}

ReportWindows::~ReportWindows() = default;

// Null for a channel outside 1..4, and for a channel whose window has not been made yet.
ReportWindow* ReportWindows::Window(int32_t channel) const {
    return channel >= 1 && channel <= 4 ? m_windows[static_cast<size_t>(channel)].get() : nullptr;
}

// Indexes the array without a range check, so every caller checks 1..4 first.
ReportWindow& ReportWindows::WindowOf(int32_t channel) {
    auto& w = m_windows[static_cast<size_t>(channel)];
    if (!w) w = std::make_unique<ReportWindow>(m_ctx, m_main);
    return *w;
}

void ReportWindows::PrepareReport(int32_t channel) {
    if (channel < 1 || channel > 4) return;
    ReportWindow& w = WindowOf(channel);
    w.SetResultIndex(channel);
    w.InitHeader(m_ctx.state.g_MeasSettings);
}

void ReportWindows::ShowVerdictLabel(int32_t channel, TestStatus verdict) {
    if (channel < 1 || channel > 4) return;
    WindowOf(channel).ShowVerdictLabel(verdict == kStatusPassed);
}

void ReportWindows::CreateReport(int32_t channel) {
    if (channel < 1 || channel > 4) return;
    cProgramState& state = m_ctx.state;
    cResultBuffer* buffer = state.g_ResultBuffer[static_cast<size_t>(channel)].get();
    // A channel without a valid result has no report.
    if (!buffer || !buffer->m_TestResults.m_blnValid) return;
    cTestResults& t = buffer->m_TestResults;
    const cMeasSettings& s = state.g_MeasSettings;
    // The setting can only raise the result's flag; a result already marked stays marked when the
    // setting is off.
    if (s.m_blnRepetitiveIgniters) t.m_blnRepetetiveIgniters = true;
    ReportWindow& w = WindowOf(channel);
    w.InitHeader(s);
    w.ShowReport(FillDetailedReport(t, channel, s));
    // Staggered by channel on the main window's screen, clear of its run buttons where there is room.
    PlaceWindow(&w, channel - 1);
    w.show();
    w.raise();
    w.SetFlowDiagrams(t);
}

void ReportWindows::ShowDisturbance(int32_t channel, int32_t index) {
    // WA_DeleteOnClose deletes the window when it is closed, and the QPointer then reads null, so
    // the next call builds a fresh window.
    if (!m_detail) {
        m_detail = new DisturbanceDetailWindow(m_ctx.state, m_main);
        m_detail->setAttribute(Qt::WA_DeleteOnClose);
        m_detail->resize(m_detail->sizeHint());
    }
    // When the disturbance cannot be shown, the window is neither placed nor shown.
    if (!m_detail->ShowDisturbance(channel, index)) return;
    PlaceWindow(m_detail);
    m_detail->show();
    m_detail->raise();
    m_detail->activateWindow();
}

void ReportWindows::CreateReports() {
    const int32_t count = m_ctx.state.g_MeasSettings.ChannelCount();
    // Channels past the fourth are skipped: a count of 6 gives 1 to 4.
    for (int32_t n = 1; n <= count && n <= 4; ++n)
        CreateReport(n);
}

void ReportWindows::ShowSummaryReport() {
    SummaryReportWindow window(m_ctx, m_main);
    PlaceDialog(&window);
    window.exec();
}

void ReportWindows::EditReportHeader(cRegistryStore& store) {
    cMeasSettings& s = m_ctx.state.g_MeasSettings;
    ReportWindow editor(m_ctx, m_main);
    editor.InitHeaderForConfig(&s);
    // The settings are written to the store only when the editor closes with "Save".
    if (editor.ShowHeaderOnly()) s.SerializeMeasSettings(store);
}

void ReportWindows::EditReportSettings() {
    WidgetReportNameDialog dialog(m_ctx.messages, m_main);
    tarvex::EditReportSettings(m_ctx.state.g_MeasSettings, dialog);
}

void ReportWindows::HideAll() {
    for (auto& w : m_windows) {
        if (w) w->hide();
    }
}

}  // namespace tarvex::ui
