#pragma once
// The main window: the menus, the tab dialog TabMain with the settings pages,
// the graph page and (on the receiver) the results page, the buttons beside
// it and the result strip along the bottom. It owns the working copy of the
// settings that the pages edit.
#include <QMainWindow>
#include <functional>
#include <memory>

#include "settings/MeasSettings.h"
#include "settings/ui/SettingsPages.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;

namespace tarvex {
class cProgramState;
class cRegistryStore;
class IWaitWindow;
}  // namespace tarvex

namespace tarvex::ui {

class DebugInfoWindow;
class ReportWindows;
class ResultStrip;

// What the windows share: the program state and the engine's interfaces to
// the user and the receiver.
struct DesktopContext {
    cProgramState& state;
    cRegistryStore& store;
    IMessages& messages;
    IWaitWindow& wait;
    IPanelReceiver& receiver;
};

class MeasurementWindow final : public QMainWindow, public IPanelHost {
public:
    enum Tab { kTraceTab = 4, kInfoTab = 5 };

    // The window's Load: builds the window, takes a working copy of the
    // program's settings and shows it. `onEnded` runs once EndProgram has
    // run (the desktop program quits its event loop there).
    MeasurementWindow(DesktopContext context, std::function<void()> onEnded = {}, QWidget* parent = nullptr);
    ~MeasurementWindow() override;

    cMeasSettings m_TmpMeasSettings;

    // Public operations.
    void UpdateForm();
    void PublicUpdateTabChannels();
    bool UpdateTmpMeasSettings();
    bool UpdateTmpMeassettingsAll();
    void SaveTempSettings();
    void ResetSettings();
    // Close button and Quit: EndProgram (deferred while a save or load runs).
    void EndProgram();

    // Menu actions.
    void LoadMenu();
    void SaveMenu();
    void ShowAbout();
    void ShowGeneralSettings();
    void ShowDebugInfo();
    // "Report (detailed)", "Report (summary)", "Report Header ...", "Report Settings ...".
    void CreateReports();
    void ShowSummaryReport();
    void ShowReportHeader();
    void ShowReportSettings();
    // The report buttons and menu items follow the results: on when every
    // configured channel holds a valid result (the summary only with four
    // channels), off while a measurement runs.
    void EnableReportButtons();
    // The channel report windows, for the final analysis.
    ReportWindows& Reports() { return *m_reports; }

    SettingsPages& Pages() { return *m_pages; }
    ResultStrip& Strip() { return *m_strip; }
    bool Ended() const { return m_ended; }

    // IPanelHost
    int CurrentPage() const override;
    bool WindowVisible() const override { return isVisible(); }
    void UpdateTabVisibility() override;
    void UpdateChannelLabels() override;
    void ShowInterpretationResults(bool upperQuartile, const QString& percentCaption) override;
    void ShowMeasTime(double exactMeasTime_us) override;

    // ---- controls, by their names in the program ----
    QTabWidget* TabMain = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* load_menu = nullptr;
    QAction* save_menu = nullptr;
    QMenu* mnuReport = nullptr;
    QAction* mnuReportDetailed = nullptr;
    QAction* mnuReportSummary = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* quit_men = nullptr;
    QMenu* mnuSettings = nullptr;
    QAction* mnu_settings = nullptr;
    QAction* mnuReportHeader = nullptr;
    QAction* mnuReportSettings = nullptr;
    QMenu* mnuMeasurement = nullptr;
    QAction* Start_men = nullptr;
    QAction* Stop_men = nullptr;
    QAction* continue_menu = nullptr;
    QAction* StartA_Men = nullptr;
    QMenu* mnuAbout = nullptr;
    QAction* mnu_About = nullptr;
    QPushButton* cmdSettings = nullptr;
    QPushButton* cmdReport = nullptr;
    QPushButton* cmdReportCompact = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* MeasEndBeg = nullptr;
    QLabel* ResLab = nullptr;
    QLabel* MeasEndEnd = nullptr;
    QLabel* lblMeasTime = nullptr;  // lblMeasTime(1) of the results page
    // Filled by the run-control, graph and result-grid work that follows.
    QWidget* runButtonsPlaceholder = nullptr;
    QWidget* reportButtonsPlaceholder = nullptr;
    QWidget* graphPlaceholder = nullptr;
    QWidget* traceBoxesPlaceholder = nullptr;
    QWidget* resultsTabPlaceholder = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    QWidget* BuildButtons();
    QWidget* BuildTracePage();
    QWidget* BuildInfoPage();
    void TabMain_Click(int previousTab, int newTab);
    void SelectTab(int tab);
    void ShowLoadedChannel(int32_t channel);
    bool Busy() const;
    void CloseIfPending();
    void ShowDurationLabels(int32_t duration_s);

    DesktopContext m_ctx;
    std::function<void()> m_onEnded;
    SettingsPages* m_pages = nullptr;
    ResultStrip* m_strip = nullptr;
    DebugInfoWindow* m_debugInfo = nullptr;
    std::unique_ptr<ReportWindows> m_reports;
    int m_currentTab = 0;
    bool m_selectingTab = false;  // the program, not the user, changes the tab
    bool m_closePending = false;  // a close arrived while a save or load ran
    bool m_ended = false;
};

}  // namespace tarvex::ui
