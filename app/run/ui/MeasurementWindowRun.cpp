// The main window's side of a measurement run: the run buttons and menu
// items, the 100 ms timer that ticks the run, the remaining-time labels, the
// performance warning and the enabled sets of controls. The run decides;
// these functions pass the user's actions on and show what it decided.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/ErrorSink.h"
#include "base/ui/UiHelpers.h"
#include "data/ResultBuffer.h"
#include "graphs/ui/GraphPanel.h"
#include "run/ResultDisplay.h"
#include "run/ui/MeasurementWindow.h"
#include "run/ui/ResultStrip.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

QPushButton* RunButton(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setMinimumHeight(b->sizeHint().height() + 6);
    return b;
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

}  // namespace

// ---- the grids ----

void ResultGrids::SetChannelResults(int32_t channel, const ChannelResultTexts& texts) {
    m_page.SetChannelResults(channel, texts);
    m_strip.SetChannelResults(channel, texts);
}

void ResultGrids::SetChannelNote(int32_t channel, const QString& note, const QString& detail) {
    m_page.SetChannelNote(channel, note, detail);
    m_strip.SetChannelNote(channel, note, detail);
}

void ResultGrids::SetAnalysisCaption(const QString& caption, uint32_t color) {
    m_page.SetAnalysisCaption(caption, color);
    m_strip.SetAnalysisCaption(caption, color);
}

void ResultGrids::SetClickRateText(int32_t channel, const QString& text) {
    m_page.SetClickRateText(channel, text);
    m_strip.SetClickRateText(channel, text);
}

// ---- building ----

QWidget* MeasurementWindow::BuildRunButtons() {
    auto* box = new QWidget(this);
    cmdStart = RunButton(QStringLiteral("Start"), "cmdStart", box);
    MeasStopBtn = RunButton(QStringLiteral("Stop"), "MeasStopBtn", box);
    cmdContiue = RunButton(QStringLiteral("Continue"), "cmdContiue", box);
    cmdStartAnalysis = RunButton(QStringLiteral("Start Analysis"), "cmdStartAnalysis", box);
    MeasStopBtn->setEnabled(false);
    cmdContiue->setEnabled(false);
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(MeasStopBtn, &QPushButton::clicked, this, [this] { MeasStopBtn_Click(); });
    connect(cmdContiue, &QPushButton::clicked, this, [this] { cmdContiue_Click(); });
    connect(cmdStartAnalysis, &QPushButton::clicked, this, [this] { cmdStartAnalysis_Click(); });

    // Remaining time h:mm:ss.
    auto* remaining = new QGroupBox(QStringLiteral("Remaining time"), box);
    remaining->setObjectName(QStringLiteral("fraRemaining"));
    const auto timeLabel = [remaining](const char* name, const QString& text) {
        auto* l = new QLabel(text, remaining);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    MeasTimeHour = timeLabel("MeasTimeHour", QStringLiteral("0"));
    MeasTimeMin = timeLabel("MeasTimeMin", QStringLiteral("00"));
    MeasTimeSec = timeLabel("MeasTimeSec", QStringLiteral("00"));
    auto* time = new QHBoxLayout(remaining);
    time->setSpacing(2);
    time->addStretch();
    time->addWidget(MeasTimeHour);
    time->addWidget(timeLabel("lblColon1", QStringLiteral(":")));
    time->addWidget(MeasTimeMin);
    time->addWidget(timeLabel("lblColon2", QStringLiteral(":")));
    time->addWidget(MeasTimeSec);
    time->addStretch();
    // Room for a two-digit hour from the start (the box's width for its
    // widest title is set once the window is shown: SteadyRunColumn).
    MeasTimeHour->setMinimumWidth(MeasTimeHour->fontMetrics().horizontalAdvance(QStringLiteral("00")));
    MeasTimeHour->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cmdStart);
    layout->addWidget(MeasStopBtn);
    layout->addWidget(cmdContiue);
    layout->addSpacing(8);
    layout->addWidget(cmdStartAnalysis);
    layout->addSpacing(8);
    layout->addWidget(remaining);
    layout->addSpacing(12);
    return box;
}

void MeasurementWindow::SteadyRunColumn() {
    // As wide as its widest title, measured with the fonts the shown window
    // has: a pause or a lost receiver must not widen the column (and shrink
    // the graph) nor have the title cut off.
    auto* box = findChild<QGroupBox*>(QStringLiteral("fraRemaining"));
    if (box == nullptr || box->minimumWidth() > 0) return;
    const QString shown = box->title();
    box->setTitle(QStringLiteral("Remaining time (paused)"));
    const int paused = box->minimumSizeHint().width();
    box->setTitle(QStringLiteral("Remaining time"));
    box->setMinimumWidth(std::max(paused, box->minimumSizeHint().width()));
    box->setTitle(shown);
    // The column's own minimum (its buttons') would otherwise squeeze the box.
    if (auto* column = findChild<QWidget*>(QStringLiteral("buttonColumn")))
        column->setMinimumWidth(std::max(column->minimumWidth(), column->minimumSizeHint().width()));
}

void MeasurementWindow::CreateRun() {
    Timer_Meas = new QTimer(this);
    Timer_Meas->setObjectName(QStringLiteral("Timer_Meas"));
    Timer_Meas->setInterval(cMeasurementRun::kTickMs);
    connect(Timer_Meas, &QTimer::timeout, this, [this] { Timer_Meas_Timer(); });

    connect(Start_men, &QAction::triggered, this, [this] { cmdStart_Click(); });
    connect(Stop_men, &QAction::triggered, this, [this] { MeasStopBtn_Click(); });
    connect(continue_menu, &QAction::triggered, this, [this] { cmdContiue_Click(); });
    // The menu item does what the button does, exactly when the button may.
    connect(StartA_Men, &QAction::triggered, this, [this] {
        if (cmdStartAnalysis->isEnabled()) cmdStartAnalysis_Click();
    });
    StartA_Men->setEnabled(cmdStartAnalysis->isEnabled());
    cmdStartAnalysis->installEventFilter(this);

    RunEnvironment env;
    env.messages = &m_ctx.messages;
    env.panels = this;
    env.grid = m_grids.get();
    env.graphs = m_graph;
    env.manualClickRate = this;
    env.wait = &m_ctx.wait;
    env.reports = m_reports.get();
    env.observer = this;
    env.clock = m_ctx.clock;
    env.freeSpace = m_ctx.freeSpace;
    env.processEvents = [] { QCoreApplication::processEvents(); };
    m_run = std::make_unique<cMeasurementRun>(m_ctx.state, env);
}

// ---- the run's actions ----

void MeasurementWindow::cmdStart_Click() {
    // A double click, or a click that arrives while pending events run
    // inside the start, finds the handler busy.
    if (m_startClicked || Busy() || m_ended) return;
    // A long measurement gets the run's own question; below that size the
    // window asks, so an unsaved measurement is never lost unasked.
    const cResultBuffer* first = m_ctx.state.g_ResultBuffer[1].get();
    if (!m_run->View().measuring &&
        (first == nullptr || first->PKFileLength() <= cMeasurementRun::kOldResultsBytes) &&
        !MayDropMeasurement(QStringLiteral("Start a new measurement?"))) {
        return;
    }
    m_typed = TypedStartEntries();
    m_startClicked = true;
    cmdStart->setEnabled(false);
    Start_men->setEnabled(false);
    if (m_run->Start()) m_unsaved = true;
    m_startClicked = false;
    RunViewChanged(m_run->View());
    AfterRunAction();
}

void MeasurementWindow::MeasStopBtn_Click() {
    m_run->Stop();
    AfterRunAction();
}

void MeasurementWindow::cmdContiue_Click() {
    // Only a run of this session is resumed: never a loaded measurement.
    if (Busy() || m_ended || !m_run->View().continueEnabled) return;
    m_run->Continue();
    AfterRunAction();
}

void MeasurementWindow::cmdStartAnalysis_Click() {
    if (Busy() || m_ended) return;
    m_run->StartAnalysis();
    m_analysed = true;  // also after a load, where the run was idle before
    AfterRunAction();
}

void MeasurementWindow::Timer_Meas_Timer() {
    m_run->Tick();
    // The window may have been asked to close while the tick let events run.
    if (m_ended) return;
    m_graph->RefreshAfterTick();
    AfterRunAction();
}

void MeasurementWindow::AfterRunAction() {
    if (m_run->InProgress()) return;  // called from inside a step that lets events run
    if (m_analysed) {
        m_analysed = false;
        m_graph->ShowEndGraphs();
        ShowExplorable();
    }
    CloseIfPending();
}

void MeasurementWindow::ResetLiveInfo(int32_t channel) {
    tarvex::ResetLiveInfo(*m_grids, m_ctx.state.g_MeasSettings, channel);
}

// ---- what the run reads of the panels ----

void MeasurementWindow::ShowGraphPage() {
    SelectTab(kTraceTab);
    // A new run takes its display decimation from the picture's width.
    if (m_startClicked) m_graph->TakePictureWidth();
}

// ---- what the window shows of the run ----

void MeasurementWindow::RunViewChanged(const RunView& view) {
    // SetMeasuringState.
    const bool idle = view.IdleControlsEnabled();
    // While the Start button's handler runs, Start stays off (double click).
    for (QWidget* w : std::initializer_list<QWidget*>{cmdStart, cmdSettings, cmdStartAnalysis})
        w->setEnabled(idle && !m_startClicked);
    Start_men->setEnabled(idle && !m_startClicked);
    for (QMenu* m : {mnuSettings, mnuFile, mnuAbout})
        m->menuAction()->setEnabled(idle);
    MeasStopBtn->setEnabled(view.StopEnabled());
    Stop_men->setEnabled(view.StopEnabled());
    cmdContiue->setEnabled(view.continueEnabled && idle);
    continue_menu->setEnabled(view.continueEnabled && idle);
    for (int tab = 0; tab < kTraceTab; ++tab) {
        TabMain->setTabEnabled(tab, idle);
        TabMain->widget(tab)->setEnabled(idle);
    }
    m_strip->SetValuesEnabled(idle);
    m_resultsPage->SetValuesEnabled(idle);
    EnableReportButtons();
    // Locked from the start of a run to its end; otherwise they keep what
    // start-up and the file menu gave them ("&Print test report" is off until
    // there is something to print).
    if (view.fileItemsEnabled != m_fileItemsShown) {
        m_fileItemsShown = view.fileItemsEnabled;
        for (QAction* a : {load_menu, save_menu, load_set_menu, save_set_menu, mnuPrint, mnu_settings})
            a->setEnabled(view.fileItemsEnabled);
    }

    SetText(MeasTimeHour, view.remainingHours);
    SetText(MeasTimeMin, view.remainingMinutes);
    SetText(MeasTimeSec, view.remainingSeconds);
    const QString scale =
        view.scaleBegin + QLatin1Char('|') + view.scaleResolution + QLatin1Char('|') + view.scaleEnd;
    if (!view.scaleEnd.isEmpty() && scale != m_shownScale) {
        m_shownScale = scale;
        SetText(MeasEndBeg, view.scaleBegin);
        SetText(ResLab, view.scaleResolution);
        SetText(MeasEndEnd, view.scaleEnd);
        m_graph->SetTimeScale(view.scaleBegin, view.scaleResolution, view.scaleEnd);
    }

    SetText(lblPerformanceWarning, view.performanceWarning);
    lblPerformanceWarning->setVisible(view.performanceWarningVisible);
    // An error that stopped the acquisition stays in the status bar until
    // the run goes on; other messages there (a written report) are left alone.
    ShowReceiverState(view);
    if (view.acquisitionStoppedAfterError) {
        const QString text = QStringLiteral("Acquisition stopped: ") + view.acquisitionError +
                             (view.measuring ? QStringLiteral(" (press Stop)") : QString());
        if (!m_acquisitionShown || statusBar()->currentMessage() != text) {
            // The bar may end it in "..."; the error log keeps the whole line.
            if (statusBar()->currentMessage() != text)
                ReportError(text, kMsgOkOnly, QStringLiteral("Status"));
            statusBar()->showMessage(text);
            m_acquisitionShown = true;
        }
    } else if (m_acquisitionShown) {
        statusBar()->clearMessage();
        m_acquisitionShown = false;
    }

    if (view.timerEnabled && !Timer_Meas->isActive()) Timer_Meas->start();
    if (!view.timerEnabled && Timer_Meas->isActive()) Timer_Meas->stop();

    // A final analysis ran: the end graphs follow once the run's step is over.
    if (view.state == RunState::Idle && m_shownState != RunState::Idle) m_analysed = true;
    ShowPausedState(view);
    const bool changed = view.state != m_shownState;
    m_shownState = view.state;
    if (changed) ShowExplorable();
}

void MeasurementWindow::ShowReceiverState(const RunView& view) {
    QString state;
    QColor color = palette().color(QPalette::WindowText);
    switch (view.receiverState) {
        case ReceiverLinkState::NotConnected:
            state = QStringLiteral("not connected");
            color = palette().color(QPalette::PlaceholderText);
            break;
        case ReceiverLinkState::Connected:
            state = QStringLiteral("connected");
            break;
        case ReceiverLinkState::Measuring:
            state = QStringLiteral("measuring");
            color = QColor(0x10, 0x70, 0x20);
            break;
        case ReceiverLinkState::Lost:
            state = QStringLiteral("lost");
            color = QColor(0xB0, 0x20, 0x20);
            break;
    }
    // The identity without its serial and firmware fields: the model says enough.
    const QStringList idn = view.receiverIdentity.split(QLatin1Char(','));
    const QString model =
        idn.size() >= 2 ? idn[0].trimmed() + QLatin1Char(' ') + idn[1].trimmed() : QString();
    QString text = view.receiverResource.isEmpty() ? QStringLiteral("No receiver") : view.receiverResource;
    if (!model.isEmpty()) text += QStringLiteral("  \u00b7  ") + model;
    text += QStringLiteral("  \u00b7  ") + state;
    SetText(lblReceiver, text);
    lblReceiver->setToolTip(view.receiverIdentity);
    SetTextColor(lblReceiver, color);
    reconnect_menu->setEnabled(!view.measuring && !view.receiverResource.isEmpty());
}

bool MeasurementWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmdStartAnalysis && event->type() == QEvent::EnabledChange)
        StartA_Men->setEnabled(cmdStartAnalysis->isEnabled());
    // A click on the performance warning hides it.
    if (watched == lblPerformanceWarning && event->type() == QEvent::MouseButtonRelease) {
        m_run->HidePerformanceWarning();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tarvex::ui
