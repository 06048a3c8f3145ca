#pragma once
// The main window: the menus, the tab dialog TabMain with the settings pages,
// the graph page and (on the receiver) the results page, the buttons beside
// it and the result strip along the bottom. It owns the working copy of the
// settings that the pages edit.
#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "evaluation/ClickCheckEnd.h"
#include "evaluation/DisturbanceList.h"
#include "evaluation/ResultGrid.h"
#include "run/MeasurementRun.h"
#include "run/RunWindow.h"
#include "settings/MeasSettings.h"
#include "settings/ui/SettingsPages.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

namespace tarvex {
class cGraphPanel;
class cProgramState;
class cRegistryStore;
class IWaitWindow;
}  // namespace tarvex

namespace tarvex::ui {

class DebugInfoWindow;
class DisturbanceTable;
class ResultStrip;

// The report windows as the main window uses them. The composition root
// makes them (they sit above the run's windows) and hands them in.
class IReportWindows : public IChannelReports {
public:
    // "Report (detailed)": every configured channel's report, in ascending order.
    virtual void CreateReports() = 0;
    // "Report (summary)", modal.
    virtual void ShowSummaryReport() = 0;
    virtual void EditReportHeader(cRegistryStore& store) = 0;
    virtual void EditReportSettings() = 0;
    // The detail view of disturbance `index` (0-based) of a channel.
    virtual void ShowDisturbance(int32_t channel, int32_t index) = 0;
};
// Makes the report windows for `mainWindow`; `status` shows a line in its status bar.
using ReportWindowsFactory = std::function<std::unique_ptr<IReportWindows>(
    QWidget* mainWindow, std::function<void(const QString&)> status)>;

// What the windows share: the program state and the engine's interfaces to
// the user and the receiver.
struct DesktopContext {
    cProgramState& state;
    cRegistryStore& store;
    IMessages& messages;
    IWaitWindow& wait;
    IPanelReceiver& receiver;
    // The run's clock and free-space source; tests hand in their own.
    IRunClock* clock = nullptr;
    FreeSpaceSource freeSpace = {};
    // Empty: the window has no report windows (the report actions do nothing).
    ReportWindowsFactory makeReports = {};
};

// Both result grids (results page and strip) as the one grid the evaluation
// writes to.
class ResultGrids final : public IResultGrid {
public:
    ResultGrids(ResultStrip& page, ResultStrip& strip) : m_page(page), m_strip(strip) {}
    void SetChannelResults(int32_t channel, const ChannelResultTexts& texts) override;
    void SetAnalysisCaption(const QString& caption, uint32_t color) override;
    void SetClickRateText(int32_t channel, const QString& text) override;
    void SetChannelNote(int32_t channel, const QString& note, const QString& detail) override;

private:
    ResultStrip& m_page;
    ResultStrip& m_strip;
};

class MeasurementWindow final : public QMainWindow,
                                public IPanelHost,
                                public IRunPanels,
                                public IRunViewObserver,
                                public IManualClickRateQuestion {
public:
    enum Tab { kTraceTab = 4, kDisturbancesTab = 5, kInfoTab = 6 };

    // The window's Load: builds the window, takes a working copy of the
    // program's settings and shows it. `onEnded` runs once EndProgram has
    // run (the desktop program quits its event loop there).
    MeasurementWindow(DesktopContext context, std::function<void()> onEnded = {}, QWidget* parent = nullptr);
    ~MeasurementWindow() override;

    cMeasSettings m_TmpMeasSettings;

    // Public operations.
    void UpdateForm() override;
    void PublicUpdateTabChannels();
    bool UpdateTmpMeasSettings();
    bool UpdateTmpMeassettingsAll() override;
    void ResetSettings();
    // "Reset Settings" of the general settings dialog: asks first.
    void AskResetSettings();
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
    // As the desktop program opens the window: nothing to print yet, no run
    // to stop or continue.
    void DisableRunMenusAtStart();
    // The channel report windows, for the final analysis.
    // Null when the context gave no way to make them.
    IReportWindows* Reports() { return m_reports.get(); }

    // Run buttons and menu items.
    void cmdStart_Click();
    void MeasStopBtn_Click();
    void cmdContiue_Click();
    void cmdStartAnalysis_Click();
    // One tick of Timer_Meas.
    void Timer_Meas_Timer();
    // The result columns of one channel (or -1: all) back to the start values.
    void ResetLiveInfo(int32_t channel);

    SettingsPages& Pages() { return *m_pages; }
    ResultStrip& Strip() { return *m_strip; }
    ResultStrip& ResultsPage() { return *m_resultsPage; }
    IResultGrid& Grid() { return *m_grids; }
    cMeasurementRun& Run() { return *m_run; }
    cGraphPanel& Graph() { return *m_graph; }
    bool Ended() const { return m_ended; }
    // A measurement of this session that File -> Save has not written yet.
    bool Unsaved() const { return m_unsaved; }
    // There is a run of this session that Continue would resume.
    bool RunToContinue() const { return m_run->View().continueEnabled; }

    // IRunPanels
    cMeasSettings& TmpMeasSettings() override { return m_TmpMeasSettings; }
    void ShowGraphPage() override;
    StartEntries TypedStartEntries() const override;
    // IRunViewObserver: the controls follow the run (SetMeasuringState and the labels).
    void RunViewChanged(const RunView& view) override;
    // IManualClickRateQuestion: frmUseManual.
    void AskManualClickRate() override;

    // IPanelHost
    int CurrentPage() const override;
    bool WindowVisible() const override { return isVisible(); }
    void UpdateTabVisibility() override;
    void UpdateChannelLabels() override;
    void ShowInterpretationResults(bool upperQuartile, const QString& percentCaption) override;
    void ShowMeasTime(double exactMeasTime_us) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Controls by their names in the program; others find them by these
    // names as object names (tests, screenshots), never through members.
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
    QAction* reconnect_menu = nullptr;
    QLabel* lblReceiver = nullptr;  // the status bar's receiver field
    QMenu* mnuAbout = nullptr;
    QAction* mnu_About = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* MeasStopBtn = nullptr;
    QPushButton* cmdContiue = nullptr;
    QPushButton* cmdStartAnalysis = nullptr;
    QLabel* MeasTimeHour = nullptr;
    QLabel* MeasTimeMin = nullptr;
    QLabel* MeasTimeSec = nullptr;
    QLabel* lblPerformanceWarning = nullptr;
    QTimer* Timer_Meas = nullptr;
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

    void BuildMenus();
    QWidget* BuildButtons();
    QWidget* BuildTracePage();
    QWidget* BuildInfoPage();
    QWidget* BuildRunButtons();
    void CreateRun();
    // After a run action returned: end graphs when an analysis ran, and a
    // close that waited for it.
    void AfterRunAction();
    void TabMain_Click(int previousTab, int newTab);
    void SelectTab(int tab);
    void ShowLoadedChannel(int32_t channel);
    bool Busy() const;
    void CloseIfPending();
    // Asked before an unsaved measurement is given up (`action`: what then
    // happens); true when the user lets it go, or when there is none.
    bool MayDropMeasurement(const QString& action);
    // The end of the program, for Quit and for closing the window alike:
    // false when it has to wait for a step under way or the user keeps the
    // measurement. Closing the window also keeps the panels' values.
    bool ShutDown(const QString& question, bool keepPanelValues);
    // Shows `text` in the status bar until the next message.
    void ShowStatus(const QString& text);
    // The status bar's receiver field: resource, model and the link's state.
    void ShowReceiverState(const RunView& view);
    void ShowDurationLabels(int32_t duration_s);

    DesktopContext m_ctx;
    std::function<void()> m_onEnded;
    SettingsPages* m_pages = nullptr;
    ResultStrip* m_strip = nullptr;
    ResultStrip* m_resultsPage = nullptr;
    std::unique_ptr<ResultGrids> m_grids;
    cGraphPanel* m_graph = nullptr;
    std::unique_ptr<cMeasurementRun> m_run;
    RunState m_shownState = RunState::Idle;
    bool m_analysed = false;      // a final analysis ran since the end graphs were drawn
    bool m_startClicked = false;  // inside the Start button's handler
    // The entries the start checks read, as typed when Start was clicked
    // (showing the validated settings again rewrites them, "0.50" as "0.5"),
    // with the rate taken from the offer of a manual click rate.
    StartEntries m_typed;
    QString m_shownScale;
    bool m_fileItemsShown = true;
    DebugInfoWindow* m_debugInfo = nullptr;
    std::unique_ptr<IReportWindows> m_reports;
    int m_currentTab = 0;
    bool m_selectingTab = false;  // the program, not the user, changes the tab
    bool m_closePending = false;  // a close arrived while a save or load ran
    bool m_ended = false;
    bool m_unsaved = false;           // a run of this session, not written by File -> Save
    bool m_acquisitionShown = false;  // the status bar shows the acquisition error
    // The L row shows the limit the shown figures were computed with: an
    // analysis keeps its channel settings with its results, a loaded file's
    // figures the limit loaded with them. Settings changed since mark the
    // grids stale until the next analysis.
    std::array<std::optional<double>, 5> m_loadedLimit{};
    bool m_staleShown = false;
    // The remaining-time box as wide as its widest title, once shown.
    void SteadyRunColumn();
    double FiguresLimit(int32_t channel, bool& stale) const;
    void ShowFiguresStale(bool stale);

    // ---- exploring a measurement (MeasurementWindowExplore.cpp) ----
    QWidget* BuildDisturbancesPage();
    // "Save all channels as...", "Load measurement set..." and the run
    // items' shortcuts.
    void BuildExploreMenus();
    // The graph lies on the page shown of "Trace" and "Disturbances".
    void PlaceGraph(int tab);
    // After a load, an analysis or a change of the run: the disturbance
    // table and the verdict row.
    void ShowExplorable();
    void ShowPausedState(const RunView& view);
    // A row of the table selected: the end graph shows its disturbance.
    void ZoomToDisturbance(int32_t channel, const DisturbanceRow& row);
    void SaveSetMenu();
    void LoadSetMenu();
    // Load and LoadSetMenu: `load` fills the buffers, the window follows.
    void LoadWith(const std::function<void()>& load);
    DisturbanceTable* m_disturbances = nullptr;
    QWidget* m_disturbanceGraph = nullptr;  // where the graph lies on that page
    QWidget* m_tracePage = nullptr;
    QAction* save_set_menu = nullptr;
    QAction* load_set_menu = nullptr;
    bool m_pausedShown = false;
};

}  // namespace tarvex::ui
