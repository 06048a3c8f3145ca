/*
 * Shows the summary report as a widget the size of an A4 sheet, with five editable header boxes
 * laid over the places where the page paints its header. Geometry is held in twips and divided by
 * kTwipsPerPixel for the screen. The painter is scaled by the same factor, so the page painter
 * works in twips. UpdateForm rebuilds m_report from the program state and copies its header into
 * the boxes. The page view holds a reference to m_report, so it paints whatever UpdateForm last
 * stored. Printing rebuilds the report from the state and replaces only its header with the box
 * texts.
 */
#include "reports/ui/SummaryReportWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "reports/ReportPage.h"
#include "reports/ReportPainters.h"
#include "reports/ReportPrint.h"
#include "reports/ui/ReportPrinting.h"
#include "reports/ui/ReportWidgets.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

// The page on the screen: a form pixel for 15 twips.
double ToPixels(double twips) {
    return twips / kTwipsPerPixel;
}

// Gives a frameless box with no scroll bars and no document margin, so its text starts at the
// box's edge as the printed header does. Tab moves focus instead of inserting a tab.
QPlainTextEdit* HeaderText(const char* name, QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFrameShape(QFrame::NoFrame);
    box->setTabChangesFocus(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->document()->setDocumentMargin(0);
    StyleHeaderBox(box);
    SelectAllOnFocus(box);
    return box;
}

}  // namespace

// The sheet with the summary page drawn on it; a mouse press on it starts a
// drag that moves it up and down.
class SummaryPageView final : public QWidget {
public:
    // Rounds both sides up, so the whole A4 sheet fits. m_report is a reference to the window's
    // member, and the view is a child of the window, so the two are destroyed together.
    SummaryPageView(const cSummaryReport& report, QWidget* parent) : QWidget(parent), m_report(report) {
        setFixedSize(static_cast<int>(std::ceil(ToPixels(kA4Twips.width()))),
                     static_cast<int>(std::ceil(ToPixels(kA4Twips.height()))));
        setCursor(Qt::OpenHandCursor);
    }
    cPageDrag drag;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // Scaling comes first, so the translation and everything PaintSummaryPage draws are in
        // twips, offset by the print margin.
        p.scale(1 / kTwipsPerPixel, 1 / kTwipsPerPixel);
        p.translate(kPrintMargin, kPrintMargin);
        PaintSummaryPage(p, m_report, kA4PrintTwips, false);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Drag positions are kept in twips: the pixel y times kTwipsPerPixel.
        if (e->button() == Qt::LeftButton) drag.Press(e->position().y() * kTwipsPerPixel);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!drag.Dragging()) return;
        // Passes the pointer, the viewport height and the page height, all in twips. The page's
        // new top from drag.Top() is converted back to pixels, and only y changes.
        drag.Move(e->position().y() * kTwipsPerPixel, parentWidget()->height() * kTwipsPerPixel,
                  height() * kTwipsPerPixel);
        move(x(), static_cast<int>(std::lround(ToPixels(drag.Top()))));
    }
    void mouseReleaseEvent(QMouseEvent*) override { drag.Release(); }

private:
    const cSummaryReport& m_report;
};

SummaryReportWindow::SummaryReportWindow(ReportContext context, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(context)) {
    SetUpReportDialog(this, QStringLiteral("frmReportWindowCompact"), QStringLiteral("Report Compact"));

    // fraMove: the page inside a viewport that clips it.
    m_viewport = new QWidget(this);
    m_viewport->setObjectName(QStringLiteral("fraMove"));
    // The view binds to m_report before UpdateForm fills it at the end of the constructor.
    m_page = new SummaryPageView(m_report, m_viewport);
    m_page->move(0, 0);
    company_name = HeaderText("company_name", m_page);
    device_name = HeaderText("device_name", m_page);
    operator_name = new QLineEdit(m_page);
    operator_name->setObjectName(QStringLiteral("operator_name"));
    operator_name->setFrame(false);
    StyleHeaderBox(operator_name);
    SelectAllOnFocus(operator_name);
    operating_condition = HeaderText("operating_condition", m_page);
    comment = HeaderText("comment", m_page);
    // The boxes lie where the page prints the header, in the page's fonts.
    const auto rects = SummaryHeaderRects(kA4PrintTwips);
    const std::array<QWidget*, 5> boxes = {company_name, device_name, operator_name, operating_condition,
                                           comment};
    const std::array<double, 5> points = {13, 12, 10, 10, 10};
    // Each box says what it holds even when empty; Tab follows the printed order.
    const std::array<QString, 5> what = {QStringLiteral("Company name"), QStringLiteral("Device under test"),
                                         QStringLiteral("Operator"), QStringLiteral("Operating condition"),
                                         QStringLiteral("Comment")};
    company_name->setPlaceholderText(what[0]);
    device_name->setPlaceholderText(what[1]);
    operator_name->setPlaceholderText(what[2]);
    operating_condition->setPlaceholderText(what[3]);
    comment->setPlaceholderText(what[4]);
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setToolTip(what[i]);
        boxes[i]->setAccessibleName(what[i]);
        // Chains each box to the next, so Tab follows the array order.
        if (i > 0) setTabOrder(boxes[i - 1], boxes[i]);
        // The header rects are relative to the printable area, so they get the same margin offset
        // the painter's translate applies.
        const QRectF r = rects[i].translated(kPrintMargin, kPrintMargin);
        boxes[i]->setGeometry(
            QRectF(ToPixels(r.left()), ToPixels(r.top()), ToPixels(r.width()), ToPixels(r.height()))
                .toAlignedRect());
        QFont f = boxes[i]->font();
        f.setFamily(ReportFontFamily());
        // Converts the point size to twips and then to pixels, rounded to whole pixels.
        f.setPixelSize(static_cast<int>(std::lround(ToPixels(points[i] * kTwipsPerPoint))));
        // Only the company name is bold.
        f.setBold(i == 0);
        boxes[i]->setFont(f);
    }

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdPrint = new QPushButton(QStringLiteral("Print report"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    for (QPushButton* b : {cmdClose, cmdPrint}) {
        b->setAutoDefault(false);
        // With auto-default off, neither button becomes the default when it has focus, so Enter
        // does not trigger it.
        b->setMinimumHeight(b->sizeHint().height() + 10);
    }
    auto* side = new QVBoxLayout;
    side->addWidget(cmdClose);
    side->addWidget(cmdPrint);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->addWidget(m_viewport);
    layout->addLayout(side);

    // The window shows the page's width and as much of its height as the screen allows.
    int height = m_page->height();
    // Without a primary screen, the viewport keeps the full page height; otherwise it stays 60
    // pixels below the screen's available height.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() - 60);
    m_viewport->setFixedSize(m_page->width(), height);
    // The window's size is fixed only after the viewport's size is fixed, so the size hint already
    // includes it.
    setFixedSize(sizeHint());

    // The page opens unselected; a click into a header box selects its text.
    cmdClose->setFocus();
    connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { cmdPrint_Click(); });
    // Runs last, once every box it writes to exists.
    UpdateForm();
}

SummaryReportWindow::~SummaryReportWindow() = default;

void SummaryReportWindow::UpdateForm() {
    m_report = UpdateSummaryReport(m_ctx.state);
    company_name->setPlainText(m_report.header.company);
    device_name->setPlainText(m_report.header.device);
    operator_name->setText(m_report.header.operatorName);
    operating_condition->setPlainText(m_report.header.opCond);
    // Only the comment has its CR LF pairs turned into single line breaks for the box; Header
    // turns each break back into CR LF.
    comment->setPlainText(
        QString(m_report.header.comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_page->update();
}

ReportHeader SummaryReportWindow::Header() const {
    auto text = [](const QPlainTextEdit* box) {
        // Every line break in a multi-line box becomes CR LF; the one-line operator box is taken
        // as it is.
        return box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    };
    return {text(company_name), text(device_name), operator_name->text(), text(operating_condition),
            text(comment)};
}

cSummaryReport SummaryReportWindow::ReportForPrint() const {
    // Rebuilt from the state rather than copied from m_report, so the header box texts are the
    // only thing taken from the window.
    cSummaryReport r = UpdateSummaryReport(m_ctx.state);
    r.header = Header();
    return r;
}

void SummaryReportWindow::cmdPrint_Click() {
    const cSummaryReport report = ReportForPrint();
    const PrintOutcome outcome = PrintReport(m_ctx, 0, this, QStringLiteral("Test report (summary)"),
                                             [&](IReportDocument& doc, IWaitWindow&) {
                                                 PaintSummaryReport(doc, report);
                                                 return true;
                                             });
    // A cancelled name dialog or a refused name, folder or file leaves the window open.
    if (outcome == PrintOutcome::Printed || outcome == PrintOutcome::Aborted) accept();
}

}  // namespace tarvex::ui
