#pragma once
// "Report Compact": the summary report of the four channels as its page, the
// header as text boxes on it (edits are printed, never stored), moved up and
// down by dragging; "Close" and "Print report" beside it.
#include <QDialog>
#include <array>

#include "reports/SummaryReport.h"
#include "reports/ui/ReportWindow.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarvex::ui {

class SummaryPageView;

class SummaryReportWindow final : public QDialog {
public:
    explicit SummaryReportWindow(ReportContext context, QWidget* parent = nullptr);
    ~SummaryReportWindow() override;

    // Fills every field from the settings and the four channels' results.
    void UpdateForm();
    const cSummaryReport& Report() const { return m_report; }
    // The report as printing takes it: filled again, with the header boxes' texts.
    cSummaryReport ReportForPrint() const;
    void cmdPrint_Click();

    SummaryPageView* Page() const { return m_page; }

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    QPlainTextEdit* company_name = nullptr;
    QPlainTextEdit* device_name = nullptr;
    QLineEdit* operator_name = nullptr;
    QPlainTextEdit* operating_condition = nullptr;
    QPlainTextEdit* comment = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdPrint = nullptr;

    ReportHeader Header() const;

    ReportContext m_ctx;
    cSummaryReport m_report;
    SummaryPageView* m_page = nullptr;
    QWidget* m_viewport = nullptr;
};

}  // namespace tarvex::ui
