/*
 * Builds the per-channel result grid and keeps its labels current. The constructor lays out a
 * caption column and four channel columns, each with a head (colour mark, bold caption, hidden
 * note), seven value rows, a row of upper-quartile labels and a verdict row. Beside the grid sit
 * the analysis caption and the sample period. The setters rewrite single labels and ignore
 * channels outside 1..4. The nested QuartileLines widget is a transparent overlay the size of the
 * strip. It draws arrows and brackets between grid cells, so its geometry must follow resizes and
 * it must be repainted whenever the layout moves the cells.
 */
#include "run/ui/ResultStrip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "base/UserInterface.h"
#include "base/ui/UiHelpers.h"

namespace tarvex::ui {

namespace {

// Makes one value cell showing "0", named prefix plus channel number by AddRow and painted on the
// Base palette role inside a styled frame.
QLabel* Value(QWidget* parent, const QString& name) {
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAutoFillBackground(true);
    l->setBackgroundRole(QPalette::Base);
    // Disabled while a run measures, yet the live figures stay readable.
    l->setStyleSheet(QStringLiteral("QLabel:disabled { color: rgb(80, 80, 80); }"));
    // The minimum width holds a four-digit figure with two decimals plus 12 px of padding, so
    // typical values fit without the column growing.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 12);
    return l;
}

// A channel column as wide as the widest texts it can show, so that a note
// ("Short run", "No data", a qualifier's) or a verdict arriving later never
// moves the grid.
int ColumnWidth(const QLabel* caption) {
    // The caption label's font is used for both notes and verdicts, because every one of them is
    // shown bold.
    const QFontMetrics bold(caption->font());
    int note = 0;
    for (const char* text : {"Short run", "No data", "Incomplete", "Above L"})
        note = std::max(note, bold.horizontalAdvance(QLatin1String(text)));
    // Colour mark, caption and note with the head's spacing.
    const int head = 12 + 5 + bold.horizontalAdvance(caption->text()) + 5 + note;
    int value = 0;
    for (const char* text :
         {"0000.00", "No data", "Provisional", "PASSED (short run)", "FAILED (short run)",
          "PASSED (incomplete)", "FAILED (incomplete)", "PASSED (above L)", "FAILED (above L)"})
        value = std::max(value, bold.horizontalAdvance(QLatin1String(text)) + 12);
    // The widest verdict or value text plus 12 px of padding competes with the head, and the
    // larger of the two wins.
    return std::max(head, value);
}

// The grid row below the seven result rows: the upper-quartile labels.
constexpr int kQuartileLabelRow = 8;
// Under the quartile labels (hidden but for the four-channel drawing).
constexpr int kVerdictRow = 9;
// Column gaps: narrow, and wide enough for the arrows while they are drawn.
constexpr int kColumnGap = 6;
// The wide gap leaves room for an arrow line and its 5 px head between neighbouring cells.
constexpr int kArrowGap = 22;

}  // namespace

// The lines of the upper-quartile drawing, over the grid: channel 2's click
// rate on to channels 3 and 4, channel 2's clicks down to the maximum
// allowed numbers of channels 3 and 4 (a quarter of them), and a bracket
// over the labels below the last row.
class ResultStrip::QuartileLines final : public QWidget {
public:
    // The overlay is a child of the strip, so both share the strip's coordinates once its geometry
    // is set to the strip's rect. It ignores the mouse so clicks reach the labels beneath it, and
    // it starts hidden until the drawing is switched on.
    explicit QuartileLines(ResultStrip& strip) : QWidget(&strip), m_strip(strip) {
        setObjectName(QStringLiteral("quartileLines"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        p.setPen(QPen(ink, 1.5));
        // Maps a label's top-left corner into strip coordinates. This matches the overlay's own
        // coordinates only while ShowUpperQuartileDrawing and resizeEvent keep it at rect().
        auto cell = [this](const ResultStrip::Row& row, int c) {
            const QLabel* l = row[static_cast<size_t>(c)];
            return QRectF(l->mapTo(&m_strip, QPoint(0, 0)), l->size());
        };
        // lineCR: channels 3 and 4 take channel 2's click rate.
        for (int c = 2; c <= 3; ++c)
            Arrow(p, cell(m_strip.lblClickRate2_, c), cell(m_strip.lblClickRate2_, c + 1));
        // lineUpperQuart and lineArrow: channel 2's clicks, through the gap
        // beside them, down to channel 3's maximum and on to channel 4's.
        const QRectF clicks2 = cell(m_strip.lblClicks2_, 2);
        const QRectF max3 = cell(m_strip.lblClicksGreateLqPC2_, 3);
        // The vertical stroke runs down the middle of the gap. If channel 2's cell ends at x = 200
        // and channel 3's starts at 222, x is 211.
        const double x = (clicks2.right() + max3.left()) / 2;
        QPainterPath down;
        down.moveTo(clicks2.right() + 1, clicks2.center().y());
        down.lineTo(x, clicks2.center().y());
        down.lineTo(x, max3.center().y());
        down.lineTo(max3.left() - 1, max3.center().y());
        p.drawPath(down);
        Head(p, QPointF(max3.left() - 1, max3.center().y()));
        Arrow(p, max3, cell(m_strip.lblClicksGreateLqPC2_, 4));
        // lblQuart's quarter beside the way down.
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        // A 20 px circle centred on the vertical stroke, halfway between the clicks row and the
        // last row.
        const QRectF quarter(x - 10, (clicks2.bottom() + max3.top()) / 2 - 10, 20, 20);
        p.setPen(Qt::NoPen);
        // The circle is filled with the window colour to blank the line behind it before the ¼ is
        // written on top.
        p.setBrush(palette().color(QPalette::Window));
        p.drawEllipse(quarter);
        p.setPen(ink);
        p.drawText(quarter, Qt::AlignCenter, QStringLiteral("\u00bc"));
        // lineb: brackets over the labels under the last row.
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        for (const QLabel* l : {m_strip.lblClicksLqPercMCM, m_strip.lblMaxNrAllClicks}) {
            const QRectF r(l->mapTo(&m_strip, QPoint(0, 0)), l->size());
            // Each bracket hangs 4 px down at both ends and is inset 4 px from the label's sides.
            // The labels' 6 px top margin keeps their text clear of it.
            const double y = r.top() + 1;
            p.drawPolyline(QPolygonF{
                {r.left() + 4, y + 4}, {r.left() + 4, y}, {r.right() - 4, y}, {r.right() - 4, y + 4}});
        }
    }

private:
    // An arrow through the gap from one cell to the next on its right.
    static void Arrow(QPainter& p, const QRectF& from, const QRectF& to) {
        const double y = from.center().y();
        // The shaft starts 2 px right of the source cell and stops 1 px short of the target, where
        // the head is drawn.
        p.drawLine(QPointF(from.right() + 2, y), QPointF(to.left() - 1, y));
        Head(p, QPointF(to.left() - 1, y));
    }
    static void Head(QPainter& p, const QPointF& tip) {
        // Two strokes running back 5 px and 4 px up and down from the tip form a head that points
        // right.
        p.drawLine(tip, tip + QPointF(-5, -4));
        p.drawLine(tip, tip + QPointF(-5, 4));
    }
    ResultStrip& m_strip;
};

ResultStrip::ResultStrip(IMessages* messages, QWidget* parent, Place place)
    : QWidget(parent), m_messages(messages), m_place(place) {
    const bool strip = place == kStrip;
    // The strip's labels carry a "2" before their index.
    const auto name = [strip](const char* base) {
        // For example, name("lblClicks") becomes "lblClicks2_" on the strip and "lblClicks_" on
        // the results page. AddRow then appends the channel, giving "lblClicks2_3" or
        // "lblClicks_3".
        return QString::fromLatin1(base) + (strip ? QStringLiteral("2_") : QStringLiteral("_"));
    };
    setObjectName(strip ? QStringLiteral("resultStrip") : QStringLiteral("resultsPage"));
    m_grid = new QGridLayout;
    m_grid->setVerticalSpacing(strip ? 3 : 6);
    // The Row arrays are indexed by channel, so slot 0 stays null and only 1..4 are filled.
    for (int32_t c = 1; c <= 4; ++c) {
        auto* head = new QWidget(this);
        auto* h = new QHBoxLayout(head);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(5);
        shpFreqColor2[static_cast<size_t>(c)] = new QLabel(head);
        shpFreqColor2[static_cast<size_t>(c)]->setFixedSize(12, 12);
        lblFreqColor2[static_cast<size_t>(c)] = new QLabel(head);
        lblFreqColor2[static_cast<size_t>(c)]->setObjectName(
            (strip ? QStringLiteral("lblFreqColor2_%1") : QStringLiteral("lblFreq_%1")).arg(c));
        QFont bold = lblFreqColor2[static_cast<size_t>(c)]->font();
        bold.setBold(true);
        lblFreqColor2[static_cast<size_t>(c)]->setFont(bold);
        auto* note = new QLabel(head);
        note->setObjectName((strip ? QStringLiteral("lblNote2_%1") : QStringLiteral("lblNote_%1")).arg(c));
        note->setFont(bold);
        SetTextColor(note, QColor(0xB0, 0x20, 0x20));
        // The note stays hidden until SetChannelNote gives it text.
        note->hide();
        lblNote[static_cast<size_t>(c)] = note;
        // The stretches on both sides centre the mark, caption and note within the column.
        h->addStretch();
        h->addWidget(shpFreqColor2[static_cast<size_t>(c)]);
        h->addWidget(lblFreqColor2[static_cast<size_t>(c)]);
        h->addWidget(note);
        h->addStretch();
        m_grid->addWidget(head, 0, c);
    }
    AddRow(1, QStringLiteral("Click Rate [1/min]"), lblClickRate2_, name("lblClickRate"));
    AddRow(2, QStringLiteral("Clicks"), lblClicks2_, name("lblClicks"));
    AddRow(3, strip ? QStringLiteral("Continuous Dist.") : QStringLiteral("Continuous Disturbances"),
           lblContDist2_, name("lblContDist"));
    AddRow(4, QStringLiteral("L [dBuV]"), lblL2_, name("lblL"));
    AddRow(5, QStringLiteral("Lq [dBuV]"), lblLq2_, name("lblLq"));
    AddRow(6, QStringLiteral("Clicks > Lq"), lblClicksGreateLq2_, name("lblClicksGreateLq"));
    AddRow(7, QStringLiteral("Clicks > Lq [%]"), lblClicksGreateLqPC2_, name("lblClicksGreateLqPC"));
    // AddRow put the row's caption label in column 0, so it is fetched back from the grid to be
    // kept as the caption that SetPercentCaption rewrites.
    lblClicksGreateLqPC2 = qobject_cast<QLabel*>(m_grid->itemAtPosition(7, 0)->widget());
    lblClicksGreateLqPC2->setObjectName(strip ? QStringLiteral("lblClicksGreateLqPC2")
                                              : QStringLiteral("lblClicksGreateLqPC"));
    for (int32_t c = 1; c <= 4; ++c) {
        // The click-rate row starts at "0.00" rather than the plain "0" that Value sets.
        lblClickRate2_[static_cast<size_t>(c)]->setText(QStringLiteral("0.00"));
    }
    const auto quartileLabel = [this](const QString& text, const QString& objectName) {
        auto* l = new QLabel(text, this);
        l->setObjectName(objectName);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setContentsMargins(0, 6, 0, 0);  // room for the bracket above
        l->hide();
        return l;
    };
    lblQuart = quartileLabel(QStringLiteral("Upper quartile"), name("lblQuart"));
    lblQuart->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblClicksLqPercMCM = quartileLabel(QStringLiteral("Clicks > Lq [%]"), name("lblClicksLqPercMCM"));
    lblMaxNrAllClicks =
        quartileLabel(QStringLiteral("Max. Nr. of Clicks > Lq\n(\u00bc of the clicks of channel 2)"),
                      name("lblMaxNrAllClicks"));
    m_grid->addWidget(lblQuart, kQuartileLabelRow, 0);
    // Each label spans two channel columns, sitting under channels 1–2 and 3–4 respectively.
    m_grid->addWidget(lblClicksLqPercMCM, kQuartileLabelRow, 1, 1, 2);
    m_grid->addWidget(lblMaxNrAllClicks, kQuartileLabelRow, 3, 1, 2);
    // The verdict of each channel, so that it is read without a report window.
    AddRow(kVerdictRow, QStringLiteral("Verdict"), lblVerdict, name("lblVerdict"));
    for (int32_t c = 1; c <= 4; ++c) {
        QFont bold = lblVerdict[static_cast<size_t>(c)]->font();
        bold.setBold(true);
        lblVerdict[static_cast<size_t>(c)]->setFont(bold);
        lblVerdict[static_cast<size_t>(c)]->setText(QStringLiteral("-"));
    }
    m_grid->setHorizontalSpacing(kColumnGap);
    for (int32_t c = 1; c <= 4; ++c)
        m_grid->setColumnMinimumWidth(c, ColumnWidth(lblFreqColor2[static_cast<size_t>(c)]));
    lblLAnalysis2 = new QLabel(QStringLiteral("Live Analysis"), this);
    lblLAnalysis2->setObjectName(strip ? QStringLiteral("lblLAnalysis2") : QStringLiteral("lblLAnalysis"));
    QFont f = lblLAnalysis2->font();
    f.setBold(true);
    lblLAnalysis2->setFont(f);
    SetTextColor(lblLAnalysis2, ColorFromBgr(kAnalysisLabelGrey));
    lblMeasTime2 = new QLabel(this);
    lblMeasTime2->setObjectName(QStringLiteral("lblMeasTime2_1"));
    lblMeasTime2->installEventFilter(this);
    lblMeasTime2->setCursor(Qt::PointingHandCursor);
    // The results page shows the sample period in the window's own label.
    lblMeasTime2->setVisible(strip);

    auto* side = new QVBoxLayout;
    side->addWidget(lblLAnalysis2);
    side->addStretch();
    side->addWidget(lblMeasTime2);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addLayout(m_grid);
    layout->addSpacing(16);
    layout->addLayout(side);
    layout->addStretch();
    // Created last, the overlay stacks above the widgets made before it.
    m_quartileLines = new QuartileLines(*this);
}

void ResultStrip::SetChannelNote(int32_t channel, const QString& note, const QString& detail) {
    if (channel < 1 || channel > 4) return;
    QLabel* l = lblNote[static_cast<size_t>(channel)];
    l->setText(note);
    l->setToolTip(detail);
    // An empty note hides the label, so the head shrinks back to the mark and caption alone.
    l->setVisible(!note.isEmpty());
}

void ResultStrip::AddRow(int row, const QString& caption, Row& labels, const QString& prefix) {
    m_grid->addWidget(new QLabel(caption, this), row, 0);
    for (int32_t c = 1; c <= 4; ++c) {
        // The object name is the prefix plus the channel, e.g. "lblLq2_" + "4".
        labels[static_cast<size_t>(c)] = Value(this, prefix + QString::number(c));
        m_grid->addWidget(labels[static_cast<size_t>(c)], row, c);
    }
}

void ResultStrip::SetValuesEnabled(bool enabled) {
    // Only the seven value rows change state; the heads and verdicts keep their look. All four
    // columns are affected, whether shown or not.
    for (Row* row : {&lblClickRate2_, &lblClicks2_, &lblContDist2_, &lblL2_, &lblLq2_, &lblClicksGreateLq2_,
                     &lblClicksGreateLqPC2_}) {
        for (int32_t c = 1; c <= 4; ++c)
            (*row)[static_cast<size_t>(c)]->setEnabled(enabled);
    }
}

void ResultStrip::SetChannelCount(int32_t count) {
    // Counts are clamped into 1..4, so 0 shows one column and 6 shows four.
    m_channels = std::clamp(count, 1, 4);
    for (int32_t c = 1; c <= 4; ++c) {
        const bool shown = c <= m_channels;
        // The upper-quartile labels follow the drawing, not the columns.
        for (int row = 0; row <= kVerdictRow; ++row) {
            // The quartile labels span two columns each, so itemAtPosition on this row would
            // return a spanning label and hide it together with one of its columns.
            if (row == kQuartileLabelRow) continue;
            if (QLayoutItem* item = m_grid->itemAtPosition(row, c)) {
                if (item->widget()) item->widget()->setVisible(shown);
            }
        }
    }
}

void ResultStrip::SetChannelCaption(int32_t channel, const QString& text, const QColor& color) {
    if (channel < 1 || channel > 4) return;
    lblFreqColor2[static_cast<size_t>(channel)]->setText(text);
    // A longer caption needs a wider column, so the width is recomputed from the new text.
    m_grid->setColumnMinimumWidth(channel, ColumnWidth(lblFreqColor2[static_cast<size_t>(channel)]));
    shpFreqColor2[static_cast<size_t>(channel)]->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid #606060;").arg(color.name()));
}

void ResultStrip::SetVerdict(int32_t channel, const QString& text, const QColor& colour) {
    if (channel < 1 || channel > 4) return;
    QLabel* l = lblVerdict[static_cast<size_t>(channel)];
    l->setText(text);
    SetTextColor(l, colour);
}

void ResultStrip::SetLimit(int32_t channel, const QString& text) {
    if (channel >= 1 && channel <= 4) lblL2_[static_cast<size_t>(channel)]->setText(text);
}

// Outside 1..4 there is no column: an empty text.
QString ResultStrip::LimitText(int32_t channel) const {
    // A channel outside 1..4 returns a null QString.
    return channel >= 1 && channel <= 4 ? lblL2_[static_cast<size_t>(channel)]->text() : QString();
}

void ResultStrip::SetPercentCaption(const QString& caption) {
    lblClicksGreateLqPC2->setText(caption);
}

void ResultStrip::ShowUpperQuartileDrawing(bool shown) {
    // Repeating the current state does nothing, so the spacing and visibility are not reapplied.
    if (shown == m_quartileShown) return;
    m_quartileShown = shown;
    // The wide spacing makes room for the arrows. Switching back restores the narrow grid.
    m_grid->setHorizontalSpacing(shown ? kArrowGap : kColumnGap);
    for (QLabel* l : {lblQuart, lblClicksLqPercMCM, lblMaxNrAllClicks})
        l->setVisible(shown);
    // The overlay is resized to the whole strip and raised above the grid before it is repainted.
    m_quartileLines->setGeometry(rect());
    m_quartileLines->setVisible(shown);
    m_quartileLines->raise();
    m_quartileLines->update();
}

bool ResultStrip::event(QEvent* event) {
    // The base handling runs first, so the repaint triggered by a layout request draws the lines
    // at the cells' new places.
    const bool handled = QWidget::event(event);
    // The grid has just placed its cells anew: the lines follow them.
    if (event->type() == QEvent::LayoutRequest && m_quartileShown) m_quartileLines->update();
    return handled;
}

void ResultStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeping the overlay at the strip's full rect keeps its coordinates identical to those used
    // by its cell lambda.
    m_quartileLines->setGeometry(rect());
}

void ResultStrip::SetMeasTime(const QString& text) {
    lblMeasTime2->setText(text);
}

void ResultStrip::SetChannelResults(int32_t channel, const ChannelResultTexts& t) {
    if (channel < 1 || channel > 4) return;
    // All seven value rows of the channel are replaced at once from the given texts; the verdict
    // and note are left as they are.
    const auto c = static_cast<size_t>(channel);
    lblClicks2_[c]->setText(t.clicks);
    lblClickRate2_[c]->setText(t.clickRate);
    lblContDist2_[c]->setText(t.contDist);
    lblL2_[c]->setText(t.limit);
    lblLq2_[c]->setText(t.lq);
    lblClicksGreateLq2_[c]->setText(t.clicksAboveLq);
    lblClicksGreateLqPC2_[c]->setText(t.clicksAboveLqPercent);
}

void ResultStrip::SetAnalysisCaption(const QString& caption, uint32_t color) {
    // The text is set only when it differs, but the colour is reapplied on every call.
    if (lblLAnalysis2->text() != caption) lblLAnalysis2->setText(caption);
    SetTextColor(lblLAnalysis2, ColorFromBgr(color));
}

void ResultStrip::SetClickRateText(int32_t channel, const QString& text) {
    if (channel >= 1 && channel <= 4) lblClickRate2_[static_cast<size_t>(channel)]->setText(text);
}

bool ResultStrip::eventFilter(QObject* watched, QEvent* event) {
    // A click on the sample period shows it in a message box.
    if (watched == lblMeasTime2 && event->type() == QEvent::MouseButtonRelease && m_messages) {
        m_messages->MsgBox(lblMeasTime2->text(), kMsgOkOnly, QStringLiteral("Tarvex"));
        return true;
    }
    return false;
}

}  // namespace tarvex::ui
