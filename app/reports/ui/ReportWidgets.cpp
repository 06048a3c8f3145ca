/*
 * Small widgets shared by the report windows. ResultTableView draws nothing until SetReport gives
 * it a report; after that it scales the table's natural size to the widget and lets
 * PaintResultTable draw it. ToggleButton paints itself: the style's push-button frame, sunken and
 * tinted when checked, then a check box at the left and the caption, folded, wrapped and in bold
 * when checked. SelectAllOnFocus hangs an event filter on a text box that selects all its text
 * once the focus has arrived. StyleHeaderBox and SetUpReportDialog only set palettes, names and
 * window flags.
 */
#include "reports/ui/ReportWidgets.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include "reports/ReportPage.h"
#include "reports/ReportPainters.h"

namespace tarvex::ui {

ResultTableView::ResultTableView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ResultTableView::sizeHint() const {
    const QSizeF twips = ResultTableSize();
    // The twips are turned into pixels, plus a 1-pixel margin on each side; were kTwipsPerPixel
    // 15, a 1500 × 300 twip table would ask for 102 × 22 pixels.
    return (twips / kTwipsPerPixel).toSize() + QSize(2, 2);
}

void ResultTableView::paintEvent(QPaintEvent*) {
    if (!m_report) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QSizeF natural = ResultTableSize();
    // The smaller of the two ratios keeps the table's proportions and lets it fit; for example, a
    // 202 × 52 widget and a 100 × 20 table give min(2, 2.5) = 2, drawn at 200 × 40 from (1, 1).
    const double scale = std::min((width() - 2) / natural.width(), (height() - 2) / natural.height());
    PaintResultTable(p, *m_report, QRectF(QPointF(1, 1), natural * scale), m_enabled);
}

ToggleButton::ToggleButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setCheckable(true);
    setAutoDefault(false);
}

QSize ToggleButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Room for the check box left of the caption, and for the caption in bold.
    QFont bold = font();
    bold.setBold(true);
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    // The width allows for the bold "Exceptions" plus the indicator and 24 pixels, and the height
    // for two lines plus 16, so a wrapped two-line caption fits, and checking (bold) does not
    // widen it.
    return {QFontMetrics(bold).horizontalAdvance(QStringLiteral("Exceptions")) + side + 24,
            fm.lineSpacing() * 2 + 16};
}

void ToggleButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws only the frame; the caption is drawn below so that it can wrap.
    option.text.clear();
    // On: pressed in, tinted, with a check mark; off: raised with an empty box.
    // Some styles draw a checked push button like an unchecked one.
    if (isChecked()) option.state |= QStyle::State_Sunken;
    p.drawControl(QStyle::CE_PushButton, option);
    if (isChecked()) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlpha(60);
        p.fillRect(rect().adjusted(3, 3, -3, -3), tint);
    }
    QStyleOptionButton box;
    box.initFrom(this);
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, this);
    // The box sits 6 pixels from the left edge, centred vertically.
    box.rect = QRect(6, (height() - side) / 2, side, side);
    // Both On and Off are cleared before the one that matches the checked state is set, so the
    // indicator never carries both.
    box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off)) |
                (isChecked() ? QStyle::State_On : QStyle::State_Off);
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    QFont f = font();
    f.setBold(isChecked());
    p.setFont(f);
    // The caption starts to the right of the box; simplified() folds runs of blanks, so the
    // space-padded captions of ReportWindow show as single-spaced words that wrap.
    p.drawText(rect().adjusted(side + 8, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text().simplified());
}

namespace {

// Selects a box's text once the focus has arrived (a mouse press would
// otherwise put the cursor back where it clicked).
class SelectAllFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            // The zero-delay timer runs after the focus event and the mouse press that caused it
            // have been handled; being tied to `watched`, it is dropped if the box is destroyed
            // first.
            QTimer::singleShot(0, watched, [watched] {
                if (auto* line = qobject_cast<QLineEdit*>(watched)) line->selectAll();
                if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) text->selectAll();
            });
        }
        // Returning false lets the focus event still reach the box itself.
        return false;
    }
};

}  // namespace

void SelectAllOnFocus(QLineEdit* box) {
    // The filter is a child of the box and is deleted with it.
    box->installEventFilter(new SelectAllFilter(box));
}

void SelectAllOnFocus(QPlainTextEdit* box) {
    box->installEventFilter(new SelectAllFilter(box));
}

void StyleHeaderBox(QWidget* box) {
    QPalette p = box->palette();
    // Base is the text area's background, not the window's.
    p.setColor(QPalette::Base, QColor(240, 240, 240));
    box->setPalette(p);
}

void SetUpReportDialog(QWidget* dialog, const QString& objectName, const QString& title) {
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    // With CustomizeWindowHint, only the title and the close box are shown: no minimize or
    // maximize.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setAutoFillBackground(true);
    QPalette white = dialog->palette();
    white.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(white);
}

}  // namespace tarvex::ui
