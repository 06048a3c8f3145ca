/*
 * Builds the main measurement window and connects its settings pages, graph picture, result
 * strips, menus and status bar to the run. The settings pages edit the working copy
 * m_TmpMeasSettings. When the user leaves a page, TabMain_Click validates that page and copies the
 * working copy into the program's g_MeasSettings. The result strips then take their captions and
 * limits from g_MeasSettings and the channels' result buffers. m_selectingTab keeps tab changes
 * made by code from counting as the user's page changes. Closing goes through Busy and ShutDown:
 * while a tick, start, analysis, save or load is under way, the close is only remembered
 * (m_closePending) and repeated later by CloseIfPending.
 */
#include "run/ui/MeasurementWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "base/MainModule.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "base/ui/DebugInfoWindow.h"
#include "base/ui/StatusBar.h"
#include "base/ui/UiHelpers.h"
#include "base/ui/WindowPlacement.h"
#include "data/MeasurementFileActions.h"
#include "data/ResultBuffer.h"
#include "graphs/ui/GraphPanel.h"
#include "reports/ReportPrint.h"
#include "run/ui/ResultStrip.h"
#include "run/ui/UseManualDialog.h"
#include "settings/ui/GeneralSettingsDialog.h"
#include "shell/Startup.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

// Creates a side-column button with an object name, so that it can be looked up by name. It is not
// auto-default, and it is 6 pixels taller than its size hint.
QPushButton* SideButton(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumHeight(b->sizeHint().height() + 6);
    return b;
}

// An empty area that later work fills; it keeps its place in the layout.
QWidget* Placeholder(const char* name, QWidget* parent) {
    // The zero margins let the widget added later sit flush in the place this one holds.
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

}  // namespace

// The order of the steps below matters. m_selectingTab stays true until the first page is
// selected, so no tab change made while building runs TabMain_Click. BuildInfoPage (through
// addTab) must run before m_grids is built, because it creates m_resultsPage.
MeasurementWindow::MeasurementWindow(DesktopContext context, std::function<void()> onEnded, QWidget* parent)
    : QMainWindow(parent), m_ctx(context), m_onEnded(std::move(onEnded)) {
    setObjectName(QStringLiteral("MeasurementWindow"));
    setWindowTitle(QStringLiteral("Norvik Tarvex"));
    cProgramState& state = m_ctx.state;
    // Nothing the constructor does is a user's page change.
    m_selectingTab = true;

    // The order of the addTab calls fixes each page's index. TabMain_Click, SelectTab and
    // UpdateTabVisibility address the pages by these indices.
    TabMain = new QTabWidget(this);
    TabMain->setObjectName(QStringLiteral("TabMain"));
    TabMain->setDocumentMode(false);
    m_pages = new SettingsPages(state, m_TmpMeasSettings, m_ctx.messages, m_ctx.receiver, *this, TabMain);
    TabMain->addTab(m_pages->PageWidget(SettingsPages::kClickRatePage),
                    QStringLiteral("Click Rate Settings"));
    TabMain->addTab(m_pages->PageWidget(SettingsPages::kMeasPage), QStringLiteral("Meas. Settings"));
    TabMain->addTab(m_pages->PageWidget(SettingsPages::kChannelPage), QStringLiteral("Channel Settings"));
    TabMain->addTab(m_pages->PageWidget(SettingsPages::kLisnPage), QStringLiteral("LISN "));
    TabMain->addTab(BuildTracePage(), QStringLiteral("Trace  "));
    TabMain->addTab(BuildDisturbancesPage(), QStringLiteral("Disturbances"));
    TabMain->addTab(BuildInfoPage(), QStringLiteral("Info   "));
    // previous is read before m_currentTab is overwritten. For a user's change from tab 1 to tab
    // 4, PlaceGraph(4) runs and then TabMain_Click(1, 4). PlaceGraph runs for every change,
    // including changes made by code.
    connect(TabMain, &QTabWidget::currentChanged, this, [this](int index) {
        const int previous = m_currentTab;
        m_currentTab = index;
        PlaceGraph(index);
        if (!m_selectingTab) TabMain_Click(previous, index);
    });

    // makeReports is optional: without it m_reports stays null, and each report action below
    // checks for that and does nothing.
    if (m_ctx.makeReports)
        m_reports = m_ctx.makeReports(this, [this](const QString& text) { ShowStatus(text); });
    m_strip = new ResultStrip(&m_ctx.messages, this);
    // m_resultsPage was created by BuildInfoPage during the addTab calls above; the grids wrap it
    // together with the strip under the tabs.
    m_grids = std::make_unique<ResultGrids>(*m_resultsPage, *m_strip);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* top = new QHBoxLayout;
    top->addWidget(TabMain, 1);
    top->addWidget(BuildButtons());
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->addLayout(top, 1);
    layout->addWidget(line);
    layout->addWidget(m_strip);
    setCentralWidget(central);
    // Always there, so that a message (a report written, an acquisition
    // stopped) does not make the window's contents jump. A long message ends
    // in "..." before the receiver field and is whole in its tool tip.
    setStatusBar(new StatusBar(this));
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    lblReceiver = new QLabel(this);
    lblReceiver->setObjectName(QStringLiteral("lblReceiver"));
    lblReceiver->setContentsMargins(6, 0, 6, 0);
    statusBar()->addPermanentWidget(lblReceiver);
    BuildMenus();
    BuildExploreMenus();
    CreateRun();

    // Load: the panel set-up.
    UpdateTabVisibility();
    // The working copy starts as a copy of the program's settings and is given the receiver. The
    // destructor and ShutDown detach the receiver again.
    m_TmpMeasSettings.CopyFrom(state.g_MeasSettings);
    m_TmpMeasSettings.SetReceiver(&m_ctx.receiver);
    m_pages->SetUpForChannelMode();
    m_strip->SetChannelCount(m_TmpMeasSettings.ChannelCount());
    m_resultsPage->SetChannelCount(m_TmpMeasSettings.ChannelCount());
    UpdateForm();
    // The first page is selected while m_selectingTab is still set. m_currentTab is set by hand
    // because currentChanged fires only when the index actually changes, and the first added tab
    // may already be current.
    TabMain->setCurrentIndex(0);
    m_currentTab = 0;
    // From here on, every change of the current tab is treated as the user's and goes through
    // TabMain_Click.
    m_selectingTab = false;
    BackupPdfPrinterFiles(PdfPrinterFolder());
    EnableReportButtons();

    // Ctrl+Shift+D opens the debug output window from anywhere in the main window.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), this, [this] { ShowDebugInfo(); });
    // The observer is told only after a change of the view, so the run's first view is applied
    // here once by hand.
    RunViewChanged(m_run->View());
    resize(1040, 720);
    // No larger than the screen has room for; where it was last in this session.
    PlaceWindow(this);
}

MeasurementWindow::~MeasurementWindow() {
    // The timer stops first, so that no tick reaches a run that is being destroyed.
    Timer_Meas->stop();
    // The run reports to the window's grids and graphs: it goes first.
    m_run.reset();
    // The settings must not call a receiver object that goes away with the program.
    m_TmpMeasSettings.SetReceiver(nullptr);
}

// ---- building ----

void MeasurementWindow::BuildMenus() {
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    load_menu = mnuFile->addAction(QStringLiteral("&Load"), QKeySequence(Qt::CTRL | Qt::Key_L), this,
                                   [this] { LoadMenu(); });
    save_menu = mnuFile->addAction(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this,
                                   [this] { SaveMenu(); });
    mnuFile->addSeparator();
    mnuReport = mnuFile->addMenu(QStringLiteral("Report ..."));
    mnuReportDetailed =
        mnuReport->addAction(QStringLiteral("Create Report (detailed)"), this, [this] { CreateReports(); });
    mnuReportSummary = mnuReport->addAction(QStringLiteral("Create Report (summary)"), this,
                                            [this] { ShowSummaryReport(); });
    // Both report items start disabled; EnableReportButtons at the end of the constructor sets
    // them from ReportButtons.
    mnuReportDetailed->setEnabled(false);
    mnuReportSummary->setEnabled(false);
    mnuPrint = mnuFile->addAction(QStringLiteral("&Print test report"));
    mnuFile->addSeparator();
    quit_men = mnuFile->addAction(QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                                  [this] { EndProgram(); });

    mnuSettings = menuBar()->addMenu(QStringLiteral("&Settings"));
    mnu_settings = mnuSettings->addAction(QStringLiteral("&General Settings ..."), this,
                                          [this] { ShowGeneralSettings(); });
    mnuReportHeader =
        mnuSettings->addAction(QStringLiteral("Report Header ..."), this, [this] { ShowReportHeader(); });
    mnuReportSettings =
        mnuSettings->addAction(QStringLiteral("Report Settings ..."), this, [this] { ShowReportSettings(); });

    // The run items are wired by the run control.
    mnuMeasurement = menuBar()->addMenu(QStringLiteral("&Measurement"));
    Start_men = mnuMeasurement->addAction(QStringLiteral("&Start"));
    Stop_men = mnuMeasurement->addAction(QStringLiteral("S&top"));
    continue_menu = mnuMeasurement->addAction(QStringLiteral("&Continue"));
    mnuMeasurement->addSeparator();
    StartA_Men = mnuMeasurement->addAction(QStringLiteral("Start Analysis"));
    mnuMeasurement->addSeparator();
    // Opens the session anew after the receiver was lost or restarted.
    reconnect_menu = mnuMeasurement->addAction(QStringLiteral("&Reconnect"), this, [this] {
        // Reconnecting is refused while something is busy or after the program has ended; the
        // status bar reports only a session that answers again.
        if (Busy() || m_ended) return;
        if (m_run->Reconnect())
            ShowStatus(QStringLiteral("Receiver at %1 answers again").arg(m_ctx.state.Resource));
    });
    // Start, Stop, Continue and Start Analysis all start disabled here.
    for (QAction* a : {Start_men, Stop_men, continue_menu, StartA_Men})
        a->setEnabled(false);

    mnuAbout = menuBar()->addMenu(QStringLiteral("&About"));
    mnu_About = mnuAbout->addAction(QStringLiteral("&About Tarvex"), this, [this] { ShowAbout(); });

    // Named like the controls, so that tests find them the same way.
    const std::pair<QObject*, const char*> named[] = {
        {mnuFile, "mnuFile"},
        {load_menu, "load_menu"},
        {save_menu, "save_menu"},
        {mnuReport, "mnuReport"},
        {mnuReportDetailed, "mnuReportDetailed"},
        {mnuReportSummary, "mnuReportSummary"},
        {mnuPrint, "mnuPrint"},
        {quit_men, "quit_men"},
        {mnuSettings, "mnuSettings"},
        {mnu_settings, "mnu_settings"},
        {mnuReportHeader, "mnuReportHeader"},
        {mnuReportSettings, "mnuReportSettings"},
        {mnuMeasurement, "mnuMeasurement"},
        {Start_men, "Start_men"},
        {Stop_men, "Stop_men"},
        {continue_menu, "continue_menu"},
        {StartA_Men, "StartA_Men"},
        {reconnect_menu, "reconnect_menu"},
        {mnuAbout, "mnuAbout"},
        {mnu_About, "mnu_About"},
    };
    // Each menu and action gets the object name listed beside it in the table above.
    for (const auto& [item, name] : named)
        item->setObjectName(QString::fromLatin1(name));
}

// Locks Print, Stop and Continue; the other menu items keep their state.
void MeasurementWindow::DisableRunMenusAtStart() {
    mnuPrint->setEnabled(false);
    Stop_men->setEnabled(false);
    continue_menu->setEnabled(false);
}

// Builds the side column: the run buttons, General Settings, the two report buttons, and Close
// pushed to the bottom by the stretch.
QWidget* MeasurementWindow::BuildButtons() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("buttonColumn"));
    // The run buttons stay in reach while reports and details are open.
    column->setProperty(kKeepClearProperty, true);
    runButtonsPlaceholder = Placeholder("runButtonsPlaceholder", column);
    runButtonsPlaceholder->layout()->addWidget(BuildRunButtons());
    reportButtonsPlaceholder = Placeholder("reportButtonsPlaceholder", column);
    cmdSettings = SideButton(QStringLiteral("General Settings"), "cmdSettings", column);
    // The report buttons are children of their placeholder, so they sit together in its layout.
    cmdReport = SideButton(QStringLiteral("Report (detailed)"), "cmdReport", reportButtonsPlaceholder);
    cmdReportCompact =
        SideButton(QStringLiteral("Report (summary)"), "cmdReportCompact", reportButtonsPlaceholder);
    reportButtonsPlaceholder->layout()->addWidget(cmdReport);
    reportButtonsPlaceholder->layout()->addWidget(cmdReportCompact);
    connect(cmdReport, &QPushButton::clicked, this, [this] { CreateReports(); });
    connect(cmdReportCompact, &QPushButton::clicked, this, [this] { ShowSummaryReport(); });
    cmdClose = SideButton(QStringLiteral("Close"), "cmdClose", column);
    connect(cmdSettings, &QPushButton::clicked, this, [this] { ShowGeneralSettings(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { EndProgram(); });
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 26, 0, 0);
    layout->addWidget(runButtonsPlaceholder);
    layout->addWidget(cmdSettings);
    layout->addSpacing(12);
    layout->addWidget(reportButtonsPlaceholder);
    layout->addStretch();
    layout->addWidget(cmdClose);
    // The column is kept at least 24 pixels wider than the General Settings button's size hint.
    column->setMinimumWidth(cmdSettings->sizeHint().width() + 24);
    return column;
}

// Builds the graph page. The graph panel and the performance warning share grid cell 0,0, so the
// warning lies over the top centre of the picture. The event filter lets the window see clicks on
// the warning.
QWidget* MeasurementWindow::BuildTracePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("traceTab"));
    m_tracePage = page;
    // The live and end graph picture, with the performance warning over it.
    graphPlaceholder = new QFrame(page);
    graphPlaceholder->setObjectName(QStringLiteral("graphPlaceholder"));
    static_cast<QFrame*>(graphPlaceholder)->setFrameShape(QFrame::StyledPanel);
    m_graph = new cGraphPanel(m_ctx.state, graphPlaceholder);
    m_graph->setObjectName(QStringLiteral("PicSprite"));
    lblPerformanceWarning = new QLabel(graphPlaceholder);
    lblPerformanceWarning->setObjectName(QStringLiteral("lblPerformanceWarning"));
    lblPerformanceWarning->setWordWrap(true);
    lblPerformanceWarning->setAlignment(Qt::AlignCenter);
    lblPerformanceWarning->setStyleSheet(
        QStringLiteral("color: white; background: rgba(0, 0, 0, 170); font-weight: bold; padding: 6px;"));
    lblPerformanceWarning->setCursor(Qt::PointingHandCursor);
    lblPerformanceWarning->setToolTip(QStringLiteral("Click to hide"));
    lblPerformanceWarning->installEventFilter(this);
    lblPerformanceWarning->hide();
    auto* over = new QGridLayout(graphPlaceholder);
    over->setContentsMargins(1, 1, 1, 1);
    over->addWidget(m_graph, 0, 0);
    over->addWidget(lblPerformanceWarning, 0, 0, Qt::AlignTop | Qt::AlignHCenter);

    // The time scale as the run and the pages set it; the graph panel shows
    // it around its picture, so these keep the texts without being shown.
    MeasEndBeg = new QLabel(QStringLiteral("0 s"), page);
    MeasEndBeg->setObjectName(QStringLiteral("MeasEndBeg"));
    ResLab = new QLabel(page);
    ResLab->setObjectName(QStringLiteral("ResLab"));
    MeasEndEnd = new QLabel(page);
    MeasEndEnd->setObjectName(QStringLiteral("MeasEndEnd"));
    for (QLabel* l : {MeasEndBeg, ResLab, MeasEndEnd})
        l->hide();
    traceBoxesPlaceholder = Placeholder("traceBoxesPlaceholder", page);
    // The trace boxes belong to the graph panel; the page only gives them a place under the
    // picture.
    traceBoxesPlaceholder->layout()->addWidget(m_graph->TraceBoxes());

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->addWidget(graphPlaceholder, 1);
    layout->addWidget(traceBoxesPlaceholder);
    return page;
}

// Builds the info page: the results strip of the info page and the sample period label, kept at
// the top of the page.
QWidget* MeasurementWindow::BuildInfoPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fraMain_5"));
    resultsTabPlaceholder = Placeholder("resultsTabPlaceholder", page);
    auto* box = new QGroupBox(QStringLiteral("Test results"), resultsTabPlaceholder);
    m_resultsPage = new ResultStrip(&m_ctx.messages, box, ResultStrip::kResultsPage);
    lblMeasTime = new QLabel(box);
    lblMeasTime->setObjectName(QStringLiteral("lblMeasTime_1"));
    auto* period = new QHBoxLayout;
    period->setContentsMargins(16, 0, 8, 4);
    period->addWidget(new QLabel(QStringLiteral("Sample period:"), box));
    period->addWidget(lblMeasTime);
    period->addStretch();
    auto* inside = new QVBoxLayout(box);
    inside->addWidget(m_resultsPage);
    inside->addLayout(period);
    resultsTabPlaceholder->layout()->addWidget(box);
    // The cast holds because Placeholder always creates a QVBoxLayout. The stretch keeps the group
    // box at the top of the page.
    static_cast<QVBoxLayout*>(resultsTabPlaceholder->layout())->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(resultsTabPlaceholder, 1);
    return page;
}

// ---- the panels ----

int MeasurementWindow::CurrentPage() const {
    return TabMain->currentIndex();
}

// Tabs 0 to kDisturbancesTab are always shown; the info tab is shown only when RunsOnInstrument is
// set.
void MeasurementWindow::UpdateTabVisibility() {
    for (int i = 0; i <= kDisturbancesTab; ++i)
        TabMain->setTabVisible(i, true);
    TabMain->setTabVisible(kInfoTab, m_ctx.state.RunsOnInstrument);
    m_pages->UpdateDurationCaption();
}

// The resolution label shows a tenth of the duration, rounded half-to-even. For 600 s that is 60;
// for 25 s, 2.5 rounds to 2; for 35 s, 3.5 rounds to 4. The beginning label's current text is
// passed on unchanged.
void MeasurementWindow::ShowDurationLabels(int32_t duration_s) {
    MeasEndEnd->setText(FormatDuration(duration_s, false));
    ResLab->setText(QStringLiteral("\\") + FormatDuration(ToInt32HalfEven(duration_s / 10.0), true));
    m_graph->SetTimeScale(MeasEndBeg->text(), ResLab->text(), MeasEndEnd->text());
}

// Covers at most 4 channels. stale is shared across the channels, so one channel whose figures
// belong to other settings is enough to mark the caption.
void MeasurementWindow::UpdateChannelLabels() {
    const cMeasSettings& s = m_ctx.state.g_MeasSettings;
    bool stale = false;
    for (int32_t n = 1; n <= s.ChannelCount() && n <= 4; ++n) {
        const auto& ch = s.GetChannelMeasSetting(n);
        const double limit = FiguresLimit(n, stale);
        for (ResultStrip* grid : {m_strip, m_resultsPage}) {
            grid->SetChannelCaption(n, ch.Frequency_String(), ColorFromBgr(ch.Color()));
            grid->SetLimit(n, PlainNumber(limit));
        }
    }
    ShowFiguresStale(stale);
    ShowDurationLabels(s.GetMeasDuration_s());
}

// Returns the limit that the channel's figures were judged against, and sets stale when the
// present settings differ from it. An analysed buffer gives the limit it was analysed with. For
// example, a channel analysed at 40 while the panel now says 42 returns 40 and sets stale. A
// changed margin, correction or frequency also sets stale.
double MeasurementWindow::FiguresLimit(int32_t n, bool& stale) const {
    const cChannelMeasSettings& now = m_ctx.state.g_MeasSettings.GetChannelMeasSetting(n);
    const cResultBuffer* b = m_ctx.state.g_ResultBuffer[static_cast<size_t>(n)].get();
    if (b != nullptr && b->m_TestResults.m_blnValid) {
        // What the detection and the decision read of the channel's settings.
        const cChannelMeasSettings& used = b->m_TestResults.m_ChannelMeasSettings;
        if (used.Limit_dBuV != now.Limit_dBuV || used.dblPkMargin != now.dblPkMargin ||
            used.dblChannelCorrection != now.dblChannelCorrection ||
            used.Frequency_kHz() != now.Frequency_kHz()) {
            stale = true;
        }
        return used.Limit_dBuV;
    }
    // A loaded file's limit counts only when one was stored for this channel; otherwise the
    // present setting is returned and stale stays untouched.
    if (b != nullptr && b->m_ReportFacts.Loaded && m_loadedLimit[static_cast<size_t>(n)]) {
        const double loaded = *m_loadedLimit[static_cast<size_t>(n)];
        if (loaded != now.Limit_dBuV) stale = true;
        return loaded;
    }
    return now.Limit_dBuV;
}

void MeasurementWindow::ShowFiguresStale(bool stale) {
    // The caption of the figures says they belong to other settings; the
    // next analysis writes its own caption.
    static const QString kStale = QStringLiteral("Final Analysis (settings changed since)");
    // The caption is found by its object name. The text is compared so that only a change between
    // stale and not stale writes the caption. Any other caption, such as "Live Analysis", is left
    // as it is when stale is false.
    const auto* caption = m_strip->findChild<QLabel*>(QStringLiteral("lblLAnalysis2"));
    const bool shown = caption != nullptr && caption->text() == kStale;
    m_staleShown = stale;
    if (stale && !shown) {
        m_grids->SetAnalysisCaption(kStale, kAnalysisLabelGrey);
    } else if (!stale && shown) {
        m_grids->SetAnalysisCaption(QStringLiteral("Final Analysis"), kAnalysisLabelBlack);
    }
}

void MeasurementWindow::ShowInterpretationResults(bool upperQuartile, const QString& percentCaption) {
    for (ResultStrip* grid : {m_strip, m_resultsPage}) {
        grid->SetPercentCaption(percentCaption);
        grid->ShowUpperQuartileDrawing(upperQuartile);
    }
}

// The info page gets the shortest form of the number; the strip gets FormatFixed with 3 as its
// precision argument.
void MeasurementWindow::ShowMeasTime(double exactMeasTime_us) {
    lblMeasTime->setText(FormatShortest(exactMeasTime_us) + QStringLiteral(" us"));
    m_strip->SetMeasTime(QStringLiteral("Meas Time: ") + FormatFixed(exactMeasTime_us, 3) +
                         QStringLiteral(" us"));
}

// Shows the working copy in the controls. UpdateChannelLabels runs last, so the strips' limits,
// their captions for the channels of g_MeasSettings, and the time scale end up as g_MeasSettings
// and the results have them.
void MeasurementWindow::UpdateForm() {
    ShowDurationLabels(m_TmpMeasSettings.GetMeasDuration_s());
    MeasEndBeg->setText(QStringLiteral("0 s"));
    m_pages->SelectClicksEnd(m_TmpMeasSettings.m_ClicksEnd);
    for (int32_t n = 1; n <= m_TmpMeasSettings.ChannelCount() && n <= 4; ++n) {
        const auto& ch = m_TmpMeasSettings.GetChannelMeasSetting(n);
        m_strip->SetChannelCaption(n, ch.Frequency_String(), ColorFromBgr(ch.Color()));
        m_resultsPage->SetChannelCaption(n, ch.Frequency_String(), ColorFromBgr(ch.Color()));
    }
    m_pages->ShowLisnSettings();
    m_pages->UpdateTabChannels();
    UpdateChannelLabels();
}

void MeasurementWindow::PublicUpdateTabChannels() {
    m_pages->UpdateTabChannels();
}

bool MeasurementWindow::UpdateTmpMeasSettings() {
    return m_pages->UpdateTmpMeasSettings();
}

bool MeasurementWindow::UpdateTmpMeassettingsAll() {
    return m_pages->UpdateTmpMeassettingsAll();
}

void MeasurementWindow::ResetSettings() {
    // Both the program's settings and the working copy go back to their defaults before the panels
    // are redrawn.
    m_ctx.state.g_MeasSettings.SetToDefault();
    m_TmpMeasSettings.CopyFrom(m_ctx.state.g_MeasSettings);
    UpdateForm();
}

void MeasurementWindow::AskResetSettings() {
    // Every setting of the panels and of the general settings goes back to
    // its default at once: too much to lose to a slip of the mouse.
    if (m_ctx.messages.MsgBox(QStringLiteral("All settings will be set back to their defaults.\r\n"
                                             "Reset the settings?"),
                              kMsgYesNo | kMsgQuestion, QStringLiteral("Reset Settings")) != kResultYes) {
        return;
    }
    ResetSettings();
}

// The guard stops TabMain_Click for this change; PlaceGraph still runs in the currentChanged
// handler.
void MeasurementWindow::SelectTab(int tab) {
    m_selectingTab = true;
    TabMain->setCurrentIndex(tab);
    m_selectingTab = false;
}

// Does nothing while a measurement runs. Leaving one of the settings pages 0 to the LISN page
// validates that page. If the entry is refused, the page is selected again through SelectTab,
// whose guard keeps this method from running a second time, and g_MeasSettings stays as it was.
void MeasurementWindow::TabMain_Click(int previousTab, int newTab) {
    if (m_ctx.state.MeasurementRunning) return;
    bool ok = true;
    if (previousTab >= 0 && previousTab <= SettingsPages::kLisnPage) {
        ok = m_pages->ValidatePage(previousTab);
    } else {
        UpdateChannelLabels();
    }
    if (!ok) {
        // The page keeps its entries and stays selected.
        SelectTab(previousTab);
        return;
    }
    // Only a valid page change reaches this point: the working copy becomes the program's
    // settings, and the panels and labels are refreshed from it.
    m_ctx.state.g_MeasSettings.CopyFrom(m_TmpMeasSettings);
    m_pages->ShowLisnSettings();
    m_pages->UpdateTabChannels();
    UpdateChannelLabels();
    // Arriving at the click-rate page with the type index 2 selected recomputes the switching
    // click rate.
    if (newTab == SettingsPages::kClickRatePage && m_pages->SelectedNType() == 2)
        m_pages->CalcSwitchingClickRate();
    // The graph shows the settings just taken over: limit lines and legend.
    if (newTab == kTraceTab) m_graph->ShowEndGraphs();
}

// ---- file menu ----

bool MeasurementWindow::Busy() const {
    // True while a file action runs, while the run is in progress, or while a Start click is still
    // being handled.
    return m_ctx.state.MeasurementFileBusy || (m_run && m_run->InProgress()) || m_startClicked;
}

// Repeats a close that ShutDown held back, once nothing is busy; close() goes through closeEvent
// and its question again.
void MeasurementWindow::CloseIfPending() {
    if (m_closePending && !Busy()) {
        m_closePending = false;
        close();
    }
}

// ---- the pages as the run reads them (IRunPanels) ----

// Outside the Start button the controls as they are.
StartEntries MeasurementWindow::TypedStartEntries() const {
    // While a Start click is being handled, the entries taken at the click are returned, and
    // AskManualClickRate may have updated them. At any other time the controls are read as they
    // stand.
    return m_startClicked ? m_typed : m_pages->TypedStartEntries();
}

void MeasurementWindow::AskManualClickRate() {
    UseManualDialog dialog(*m_pages, this);
    PlaceDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    // The offer switched the page to "Manually" with its rate.
    m_typed.nType = m_pages->SelectedNType();
    m_typed.manualRate = dialog.TypedRate();
}

// ---- other menus ----

void MeasurementWindow::ShowAbout() {
    m_ctx.messages.MsgBox(AboutText(), kMsgInformation, QStringLiteral("About Norvik Tarvex"));
}

void MeasurementWindow::ShowGeneralSettings() {
    // The dialog gets both the program's settings and the working copy, with callbacks to reset
    // everything and to refresh the channel tabs.
    GeneralSettingsDialog dialog(
        m_ctx.state.g_MeasSettings, m_TmpMeasSettings, m_ctx.store, m_ctx.messages,
        [this] { AskResetSettings(); }, [this] { PublicUpdateTabChannels(); }, this);
    PlaceDialog(&dialog);
    dialog.exec();
}

void MeasurementWindow::CreateReports() {
    // The permission is checked again at the call, so a trigger while ReportButtons forbids the
    // report does nothing.
    if (!ReportButtons(m_ctx.state, m_ctx.state.MeasurementRunning).detailed) return;
    if (m_reports) m_reports->CreateReports();
}

void MeasurementWindow::ShowSummaryReport() {
    if (!ReportButtons(m_ctx.state, m_ctx.state.MeasurementRunning).summary) return;
    if (m_reports) m_reports->ShowSummaryReport();
}

void MeasurementWindow::ShowReportHeader() {
    if (m_reports) m_reports->EditReportHeader(m_ctx.store);
}

void MeasurementWindow::ShowReportSettings() {
    if (m_reports) m_reports->EditReportSettings();
}

// The button and the menu item of each report kind are enabled together from a single
// ReportButtons result.
void MeasurementWindow::EnableReportButtons() {
    const ReportButtonStates b = ReportButtons(m_ctx.state, m_ctx.state.MeasurementRunning);
    cmdReport->setEnabled(b.detailed);
    mnuReportDetailed->setEnabled(b.detailed);
    cmdReportCompact->setEnabled(b.summary);
    mnuReportSummary->setEnabled(b.summary);
}

void MeasurementWindow::ShowDebugInfo() {
    // The window is created once, as a child of this window, and is raised again on every later
    // call.
    if (!m_debugInfo) m_debugInfo = new DebugInfoWindow(m_ctx.state.DebugOutput, this);
    PlaceWindow(m_debugInfo);
    m_debugInfo->show();
    m_debugInfo->raise();
}

// ---- the end ----

bool MeasurementWindow::MayDropMeasurement(const QString& action) {
    // Without unsaved data there is no question; otherwise only "Yes" lets the measurement go.
    if (!m_unsaved) return true;
    return m_ctx.messages.MsgBox(
               QStringLiteral("The measurement has not been saved and will be lost.\r\n") + action,
               kMsgYesNo | kMsgExclamation, QStringLiteral("Warning!")) == kResultYes;
}

void MeasurementWindow::ShowStatus(const QString& text) {
    m_acquisitionShown = false;
    statusBar()->showMessage(text);
}

// Order: a busy window only remembers the close; then the user is asked about unsaved data; then
// the run and timer stop; then the settings are kept or not. The receiver is detached before the
// program's end routine runs, and m_ended blocks any second shutdown.
bool MeasurementWindow::ShutDown(const QString& question, bool keepPanelValues) {
    if (Busy()) {
        // Ending waits for the tick, start, analysis, save or load to finish.
        m_closePending = true;
        return false;
    }
    if (!MayDropMeasurement(question)) return false;
    if (m_run->View().measuring) m_run->Stop();
    Timer_Meas->stop();
    // The panel values at exit are what is saved (with the attenuation held:
    // the copy asks no receiver).
    if (keepPanelValues) m_ctx.state.g_MeasSettings.CopyFrom(m_TmpMeasSettings);
    m_TmpMeasSettings.SetReceiver(nullptr);
    tarvex::EndProgram(m_ctx.state, m_ctx.store);
    m_ended = true;
    return true;
}

void MeasurementWindow::EndProgram() {
    // close() reaches closeEvent with m_ended already set, so the window closes without a second
    // question, and m_onEnded is called only here.
    if (m_ended || !ShutDown(QStringLiteral("Quit anyway?"), false)) return;
    close();
    if (m_onEnded) m_onEnded();
}

void MeasurementWindow::closeEvent(QCloseEvent* event) {
    if (m_ended) {  // Quit ended the program and closes the window
        event->accept();
        return;
    }
    // A refused or deferred shutdown leaves the window open; a deferred one is repeated by
    // CloseIfPending.
    if (!ShutDown(QStringLiteral("Close anyway?"), true)) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_onEnded) m_onEnded();
}

void MeasurementWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The help text on the duration is refreshed each time the window is shown.
    SteadyRunColumn();
    m_pages->UpdateDurationHelp();
}

void MeasurementWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The help text is refreshed again whenever the window becomes the active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) m_pages->UpdateDurationHelp();
}

}  // namespace tarvex::ui
