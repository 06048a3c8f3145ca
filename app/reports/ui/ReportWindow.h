#pragma once
// "Print test report": the report header editor (from "Settings" -> "Report
// Header ...") and a channel's detailed report window. The header boxes are
// text boxes; the result table is drawn by the results page's painter; on
// the right "Close", "Print report" and the four print options.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "reports/DetailedReport.h"
#include "reports/ReportPrint.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarvex {
class cMeasSettings;
class cProgramState;
class cTestResults;
class FlowDiagramWindow;
class IMessages;
class IWaitWindow;
}  // namespace tarvex

namespace tarvex::ui {

class ResultTableView;
class ToggleButton;

// What the report windows use of the program.
struct ReportContext {
    cProgramState& state;
    IMessages& messages;
    IWaitWindow& wait;
    // A printer is installed (asked at every print); reports go to a PDF file otherwise.
    std::function<bool()> printerInstalled;
    QString driverFolder;  // the PDF printer driver's folder, empty where there is none
    // Where a finished print is announced (the main window's status bar); may be empty.
    std::function<void(const QString&)> showStatus;
};

// The default: ask Qt's print support.
bool PrinterInstalled();

class ReportWindow final : public QDialog {
public:
    explicit ReportWindow(ReportContext context, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // ---- the header (8.1) ----
    void InitHeader(const cMeasSettings& settings);
    void InitHeaderForConfig(cMeasSettings* settings);
    void GetHeader(cMeasSettings& settings) const;
    ReportHeader Header() const;
    // The header editor: modal; True when closed with "Save".
    bool ShowHeaderOnly();

    // ---- the detailed report ----
    // CreateReport's filling: the window shows `report` from now on.
    void ShowReport(const cDetailedReport& report);
    // Hands the channel's route and click rates to the three flow diagrams.
    void SetFlowDiagrams(const cTestResults& results);
    void ShowVerdictLabel(bool passed);
    void SetResultIndex(int32_t channel) { m_report.m_lngResultIndex = channel; }
    const cDetailedReport& Report() const { return m_report; }
    // The report as the window would print it: with its header boxes.
    cDetailedReport ReportWithHeader() const;
    void PrintDetailedReport(int32_t mode);
    DetailedPrintOptions PrintOptions() const;

    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Controls by their names in the program; others find them by these
    // names as object names, never through members.
    QLabel* title = nullptr;
    QLineEdit* Company_name = nullptr;
    QLineEdit* Device_name = nullptr;
    QLineEdit* operator_name = nullptr;
    QPlainTextEdit* comment = nullptr;
    QLineEdit* OperatingCond = nullptr;
    QPushButton* Cancel_button = nullptr;
    QPushButton* cmdPrint = nullptr;
    QLabel* lblWith = nullptr;
    std::array<ToggleButton*, 4> chkPrintSet{};
    QPushButton* cmdFlow = nullptr;
    ResultTableView* table = nullptr;
    QLabel* lblNotes = nullptr;

    void Activate();
    void Cancel_button_Click();
    void cmdFlow_Click();
    void CloseFlowDiagrams();
    FlowDiagramWindow& Flow(int index);

    ReportContext m_ctx;
    cDetailedReport m_report;
    bool m_saved = false;
    bool m_headerOnly = false;
    bool m_printing = false;
    cMeasSettings* m_bound = nullptr;
    // m_FD, m_FD2, m_FD3: the charts of Ed. 6, Ed. 5 and Ed. 7.
    std::array<std::unique_ptr<FlowDiagramWindow>, 3> m_flow;
};

}  // namespace tarvex::ui
