/*
 * The test report window: five header boxes, the painted result table, notes on the data, a Flow
 * Diagram button and a column of Close, Print and four toggle print options. It serves two roles.
 * ShowHeaderOnly runs it modally as a header editor whose Close button reads Save and writes the
 * boxes back to the bound settings. Otherwise ShowReport loads one channel's cDetailedReport, and
 * each activation refreshes its captions from the current settings. m_report is the shared state:
 * the table paints from it, and printing copies it together with the current header boxes. Up to
 * three flow diagram windows are created lazily, one per edition.
 */
#include "reports/ui/ReportWindow.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ui/WindowPlacement.h"
#include "data/TestResults.h"
#include "flowdiagrams/FlowChart.h"
#include "flowdiagrams/ui/FlowDiagramWindow.h"
#include "reports/ReportPlacement.h"
#include "reports/ui/ReportPrinting.h"
#include "reports/ui/ReportWidgets.h"
#include "settings/MeasSettings.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

// The print options by index, as the program numbers them.
enum PrintOption { kAllClicks = 0, kExceptionsOnly = 1, kFlowDiagram = 2, kTestResults = 3 };

// A header box says what it holds even when it is empty (placeholder, tool
// tip, the name a screen reader reads).
void NameHeaderBox(QWidget* box, const QString& what) {
    box->setToolTip(what);
    box->setAccessibleName(what);
}

// The initial text is a prompt, not a value; once it is cleared the placeholder shows `what`, and
// select-all on focus lets typing replace the prompt at once.
QLineEdit* HeaderLine(const QString& text, const QString& what, const char* name, QWidget* parent) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setPlaceholderText(what);
    NameHeaderBox(box, what);
    StyleHeaderBox(box);
    SelectAllOnFocus(box);
    return box;
}

// The flow diagram windows in the order m_FD, m_FD2, m_FD3.
constexpr std::array<FlowEdition, 3> kFlowEditions = {FlowEdition::Ed6, FlowEdition::Ed5, FlowEdition::Ed7};

// Maps the settings' diagram type to its slot in kFlowEditions: Ed6 to 0, Ed5 to 1, Ed7 to 2.
int FlowIndex(int32_t fdType) {
    switch (FlowEditionOf(fdType)) {
        case FlowEdition::Ed5:
            return 1;
        case FlowEdition::Ed7:
            return 2;
        case FlowEdition::Ed6:
            break;
    }
    return 0;
}

}  // namespace

ReportWindow::ReportWindow(ReportContext context, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(context)) {
    SetUpReportDialog(this, QStringLiteral("ReportWindow"), QStringLiteral("Print test report"));
    QFont f = font();
    f.setPointSizeF(9.75);
    setFont(f);

    // Header boxes.
    Company_name = HeaderLine(QStringLiteral("Enter company name"), QStringLiteral("Company name"),
                              "Company_name", this);
    Device_name = HeaderLine(QStringLiteral("Enter device name"), QStringLiteral("Device under test"),
                             "Device_name", this);
    operator_name =
        HeaderLine(QStringLiteral("Enter operator name"), QStringLiteral("Operator"), "operator_name", this);
    comment = new QPlainTextEdit(QStringLiteral("Enter comment "), this);
    comment->setObjectName(QStringLiteral("comment"));
    comment->setPlaceholderText(QStringLiteral("Comment"));
    NameHeaderBox(comment, QStringLiteral("Comment"));
    comment->setTabChangesFocus(true);
    StyleHeaderBox(comment);
    SelectAllOnFocus(comment);
    // The height fits three lines plus 12 pixels for the frame.
    comment->setFixedHeight(comment->fontMetrics().lineSpacing() * 3 + 12);
    OperatingCond = HeaderLine(QStringLiteral("Enter operation condition"),
                               QStringLiteral("Operating condition"), "OperatingCond", this);
    // Tab goes through the boxes in the order the report prints them.
    setTabOrder(Company_name, Device_name);
    setTabOrder(Device_name, operator_name);
    setTabOrder(operator_name, OperatingCond);
    setTabOrder(OperatingCond, comment);
    auto* header = new QGridLayout;
    header->addWidget(Company_name, 0, 0);
    header->addWidget(Device_name, 1, 0);
    header->addWidget(operator_name, 2, 0);
    // The comment spans rows 0 and 1 of the right column, beside company and device; the 2:4
    // stretch makes that column twice as wide.
    header->addWidget(comment, 0, 1, 2, 1);
    header->addWidget(OperatingCond, 2, 1);
    header->setColumnStretch(0, 2);
    header->setColumnStretch(1, 4);

    title = new QLabel(QStringLiteral("Test report"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPointSizeF(13.5);
    tf.setBold(true);
    title->setFont(tf);

    table = new ResultTableView(this);
    table->setObjectName(QStringLiteral("RepWinResultFrame"));
    // The table keeps a pointer to m_report; ShowReport assigns into that member instead of
    // replacing it, so the pointer stays valid for the window's life.
    table->SetReport(&m_report);
    cmdFlow = new QPushButton(QStringLiteral("Flow Diagram"), this);
    cmdFlow->setObjectName(QStringLiteral("cmdFlow"));
    cmdFlow->setAutoDefault(false);

    // Buttons and print options on the right.
    Cancel_button = new QPushButton(QStringLiteral("Close"), this);
    Cancel_button->setObjectName(QStringLiteral("Cancel_button"));
    Cancel_button->setAutoDefault(false);
    cmdPrint = new QPushButton(QStringLiteral("Print report"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint_0"));
    cmdPrint->setAutoDefault(false);
    lblWith = new QLabel(QStringLiteral("with  \u2193"), this);
    lblWith->setObjectName(QStringLiteral("lblWith"));
    lblWith->setAlignment(Qt::AlignCenter);
    chkPrintSet[kTestResults] = new ToggleButton(QStringLiteral("  Test   Results "), this);
    // The blanks in these captions only shape text(); ToggleButton folds them for display.
    chkPrintSet[kAllClicks] = new ToggleButton(QStringLiteral("          All           Clicks"), this);
    chkPrintSet[kExceptionsOnly] = new ToggleButton(QStringLiteral("Exceptions Only"), this);
    chkPrintSet[kFlowDiagram] = new ToggleButton(QStringLiteral(" Flow  Diagram"), this);
    // The object names follow the option index, not the column order (Test Results is index 3 but
    // shown first).
    for (int i = 0; i < 4; ++i)
        chkPrintSet[static_cast<size_t>(i)]->setObjectName(QStringLiteral("chkPrintSet_%1").arg(i));
    chkPrintSet[kTestResults]->setChecked(true);
    // Close and Print are made at least as tall as a toggle button so the column looks even.
    const int buttonHeight = chkPrintSet[0]->sizeHint().height();
    for (QPushButton* b : {Cancel_button, cmdPrint})
        b->setMinimumHeight(buttonHeight);
    auto* side = new QVBoxLayout;
    side->addWidget(Cancel_button);
    side->addSpacing(16);
    side->addWidget(cmdPrint);
    side->addWidget(lblWith);
    for (int i : {kTestResults, kAllClicks, kExceptionsOnly, kFlowDiagram})
        side->addWidget(chkPrintSet[static_cast<size_t>(i)]);
    side->addStretch();

    auto* main = new QVBoxLayout;
    main->addLayout(header);
    main->addSpacing(10);
    main->addWidget(title);
    main->addWidget(table);
    // What the verdict stands on, as the printed page says it under the table.
    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setWordWrap(true);
    lblNotes->setStyleSheet(QStringLiteral("color: rgb(170, 95, 0);"));
    lblNotes->setVisible(false);
    main->addWidget(lblNotes);
    auto* flowRow = new QHBoxLayout;
    flowRow->addStretch();
    flowRow->addWidget(cmdFlow);
    main->addLayout(flowRow);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(main, 1);
    layout->addSpacing(8);
    layout->addLayout(side);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Cancel_button, &QPushButton::clicked, this, [this] { Cancel_button_Click(); });
    connect(cmdFlow, &QPushButton::clicked, this, [this] { cmdFlow_Click(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] {
        // The mode comes from the two exclusive toggles; PrintDetailedReport puts it in place of
        // the one PrintOptions reads.
        PrintDetailedReport(
            PrintMode(chkPrintSet[kAllClicks]->isChecked(), chkPrintSet[kExceptionsOnly]->isChecked()));
    });
    // All Clicks and Exceptions Only exclude each other.
    connect(chkPrintSet[kAllClicks], &QPushButton::clicked, this, [this](bool on) {
        if (on) chkPrintSet[kExceptionsOnly]->setChecked(false);
    });
    connect(chkPrintSet[kExceptionsOnly], &QPushButton::clicked, this, [this](bool on) {
        if (on) chkPrintSet[kAllClicks]->setChecked(false);
    });
}

ReportWindow::~ReportWindow() = default;

// ---- header ----

void ReportWindow::InitHeader(const cMeasSettings& s) {
    Company_name->setText(s.m_strRH_CompanyName);
    Device_name->setText(s.m_strRH_DeviceName);
    operator_name->setText(s.m_strRH_Operator);
    // The settings keep CR LF and the box uses LF; Header() converts back.
    comment->setPlainText(QString(s.m_strRH_Comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    OperatingCond->setText(s.m_strRH_OpCond);
    m_report.header = HeaderOf(s);
}

void ReportWindow::InitHeaderForConfig(cMeasSettings* s) {
    // A null pointer is allowed: the boxes keep their texts, and Save then writes nowhere.
    m_bound = s;
    if (s) InitHeader(*s);
}

ReportHeader ReportWindow::Header() const {
    // The stored comment keeps the program's line breaks (CR LF).
    QString text = comment->toPlainText();
    // For example, "a\nb" becomes "a\r\nb".
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return {Company_name->text(), Device_name->text(), operator_name->text(), OperatingCond->text(), text};
}

void ReportWindow::GetHeader(cMeasSettings& s) const {
    StoreHeader(Header(), s);
}

bool ReportWindow::ShowHeaderOnly() {
    m_headerOnly = true;
    // In the header editor three of the four options, Print and the table are disabled; only the
    // header boxes are meant to be worked on.
    for (int i : {kAllClicks, kExceptionsOnly, kFlowDiagram})
        chkPrintSet[static_cast<size_t>(i)]->setEnabled(false);
    cmdPrint->setEnabled(false);
    table->SetDrawEnabled(false);
    title->setEnabled(false);
    cmdFlow->setVisible(false);
    Cancel_button->setText(QStringLiteral("Save"));
    // Only the Save path sets this, so Esc or the close box makes ShowHeaderOnly return false.
    m_saved = false;
    PlaceDialog(this, QStringLiteral("ReportHeaderEditor"));
    exec();
    return m_saved;
}

void ReportWindow::Cancel_button_Click() {
    if (m_headerOnly) {
        m_saved = true;
        hide();
        // GetHeader copies the boxes into the bound settings before accept() ends the exec in
        // ShowHeaderOnly.
        if (m_bound) GetHeader(*m_bound);
        accept();
        return;
    }
    // "Close": the window is unloaded; edits of its header are not kept.
    hide();
    // Close only hides the window; a result index of 0 makes PrintDetailedReport refuse until
    // ShowReport loads another report.
    m_report.m_lngResultIndex = 0;
}

// ---- the detailed report ----

void ReportWindow::ShowReport(const cDetailedReport& report) {
    // The boxes are read before the assignment, so the user's header survives and the incoming
    // report's header is dropped.
    const ReportHeader header = Header();
    m_report = report;
    m_report.header = header;
    // Four of them open after an analysis: each says whose it is.
    setWindowTitle(ChannelWindowTitle(QStringLiteral("Print test report"), m_ctx.state.g_MeasSettings,
                                      m_report.m_lngResultIndex));
    // Each line of the warning gets its own prefix; "low rate\nshort run" becomes "Note: low
    // rate\nNote: short run".
    lblNotes->setText(
        m_report.dataWarning.isEmpty()
            ? QString()
            : QStringLiteral("Note: ") +
                  m_report.dataWarning.split(QLatin1Char('\n')).join(QStringLiteral("\nNote: ")));
    lblNotes->setVisible(!m_report.dataWarning.isEmpty());
    table->update();
    Activate();
}

void ReportWindow::ShowVerdictLabel(bool passed) {
    ShowVerdict(m_report, passed);
    table->update();
}

cDetailedReport ReportWindow::ReportWithHeader() const {
    // A copy, so that printing sees the boxes' current text without changing m_report.
    cDetailedReport r = m_report;
    r.header = Header();
    return r;
}

FlowDiagramWindow& ReportWindow::Flow(int index) {
    // Created on first use; `index` must be 0 to 2, and it picks the edition from kFlowEditions.
    auto& w = m_flow[static_cast<size_t>(index)];
    if (!w) {
        w = std::make_unique<FlowDiagramWindow>(kFlowEditions[static_cast<size_t>(index)]);
        w->SetRunsOnInstrument(m_ctx.state.RunsOnInstrument);
    }
    return *w;
}

void ReportWindow::CloseFlowDiagrams() {
    for (auto& w : m_flow) {
        if (w) w->close();
    }
}

void ReportWindow::SetFlowDiagrams(const cTestResults& t) {
    CloseFlowDiagrams();
    // All three windows are filled and titled for this channel, after any open ones were closed,
    // so no diagram is left showing the previous results.
    for (int i : {1, 2, 0}) {
        Flow(i).Draw_Lines(t.GetEvalRoute());
        Flow(i).SetClickrateFD(t.GetClickrateFD());
        Flow(i).setWindowTitle(ChannelWindowTitle(QStringLiteral("Flow diagram"), m_ctx.state.g_MeasSettings,
                                                  m_report.m_lngResultIndex));
    }
}

void ReportWindow::cmdFlow_Click() {
    CloseFlowDiagrams();
    // Only the window for the edition set in the settings is shown; the others were closed just
    // before.
    FlowDiagramWindow& w = Flow(FlowIndex(m_ctx.state.g_MeasSettings.m_FDType));
    w.show();
    w.raise();
}

void ReportWindow::Activate() {
    // The header editor keeps its captions; a report window re-reads them from the settings on
    // each show and activation, since the settings may have changed meanwhile.
    if (m_headerOnly) return;
    const cMeasSettings& s = m_ctx.state.g_MeasSettings;
    ApplyActivationCaptions(m_report, s);
    chkPrintSet[kExceptionsOnly]->setText(ExceptionsOptionCaption(s.m_blnRepetitiveIgniters));
    // With repetitive igniters the flow option and button are hidden; PrintOptions then ignores
    // the option even if it is checked.
    chkPrintSet[kFlowDiagram]->setVisible(!s.m_blnRepetitiveIgniters);
    cmdFlow->setVisible(!s.m_blnRepetitiveIgniters);
    table->update();
}

void ReportWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Each time the window becomes active it picks up settings changed elsewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activate();
}

void ReportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The header editor starts in the company box; a report window with its results.
    if (!m_headerOnly) Cancel_button->setFocus();
    Activate();
}

DetailedPrintOptions ReportWindow::PrintOptions() const {
    DetailedPrintOptions o;
    o.testResults = chkPrintSet[kTestResults]->isChecked();
    o.mode = PrintMode(chkPrintSet[kAllClicks]->isChecked(), chkPrintSet[kExceptionsOnly]->isChecked());
    // A checked but hidden option does not print a diagram.
    o.flowDiagram = chkPrintSet[kFlowDiagram]->isChecked() && !chkPrintSet[kFlowDiagram]->isHidden();
    return o;
}

void ReportWindow::PrintDetailedReport(int32_t mode) {
    // While PrintReport runs, its wait window keeps events flowing, so a second Print click would
    // come back here; this flag turns it away.
    if (m_printing) return;
    DetailedPrintOptions options = PrintOptions();
    options.mode = mode;
    // Nothing to print: no document at all.
    if (!options.Anything()) return;
    const int32_t n = m_report.m_lngResultIndex;
    cProgramState& state = m_ctx.state;
    // Only channels 1 to 4 with a valid result in the buffer can be printed; anything else returns
    // without a message.
    if (n < 1 || n > 4 || !state.g_ResultBuffer[static_cast<size_t>(n)] ||
        !state.g_ResultBuffer[static_cast<size_t>(n)]->m_TestResults.m_blnValid) {
        return;
    }
    m_printing = true;
    // A snapshot taken once, so the pages are drawn from fixed data even if the window changes
    // during printing.
    const cDetailedReport report = ReportWithHeader();
    PrintReport(m_ctx, n, this, QStringLiteral("Test report, channel %1").arg(n),
                [&](IReportDocument& doc, IWaitWindow& wait) {
                    return PaintDetailedReport(doc, report, state, options, &wait);
                });
    // The window stays open after a print: another set of options, another
    // try after a refused name, or Close is the user's choice.
    m_printing = false;
}

void ReportWindow::reject() {
    // Esc is Close (the header editor: leaving without Save).
    if (m_headerOnly) {
        QDialog::reject();
        return;
    }
    // Otherwise Esc acts as Close: the window hides without going through QDialog::reject.
    Cancel_button_Click();
}

}  // namespace tarvex::ui
