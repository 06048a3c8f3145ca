#pragma once
// The report windows of the program: one detailed report window per channel
// (created on first use, kept and refilled by every CreateReport), the
// summary report, the header editor and the report settings. The final
// analysis reaches the channel windows through IChannelReports.
#include <QPointer>
#include <array>
#include <memory>

#include "evaluation/ClickCheckEnd.h"
#include "reports/ui/ReportWindow.h"
#include "run/ui/MeasurementWindow.h"

class QWidget;

namespace tarvex {
class cRegistryStore;
}

namespace tarvex::ui {

class DisturbanceDetailWindow;

class ReportWindows final : public IReportWindows {
public:
    // `mainWindow` places the channel windows and owns the dialogs.
    ReportWindows(ReportContext context, QWidget* mainWindow);
    ~ReportWindows() override;

    // IChannelReports
    void PrepareReport(int32_t channel) override;
    void ShowVerdictLabel(int32_t channel, TestStatus verdict) override;
    void CreateReport(int32_t channel) override;

    // "Report (detailed)": CreateReport for every configured channel, in ascending order.
    void CreateReports() override;
    // "Report (summary)": a new summary window, modal.
    void ShowSummaryReport() override;
    // "Report Header ...": the header editor; "Save" stores all settings.
    void EditReportHeader(cRegistryStore& store) override;
    // "Report Settings ...".
    void EditReportSettings() override;
    // One window for the detail of a disturbance, reused from row to row.
    void ShowDisturbance(int32_t channel, int32_t index) override;
    // A new run hides the channel windows.
    void HideAll();

    // Where the printer check comes from (windows made from now on use it).
    void SetPrinterInstalled(std::function<bool()> check) { m_ctx.printerInstalled = std::move(check); }

    // The channel's window (null until its first use).
    ReportWindow* Window(int32_t channel) const;

private:
    ReportWindow& WindowOf(int32_t channel);

    ReportContext m_ctx;
    QPointer<QWidget> m_main;
    std::array<std::unique_ptr<ReportWindow>, 5> m_windows;  // index = channel
    QPointer<DisturbanceDetailWindow> m_detail;
};

}  // namespace tarvex::ui
