#include "run/ui/ResultStrip.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/UserInterface.h"
#include "shell/ui/UiHelpers.h"

namespace tarvex::ui {

namespace {

QLabel* Value(QWidget* parent, const QString& name) {
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAutoFillBackground(true);
    l->setBackgroundRole(QPalette::Base);
    // Disabled while a run measures, yet the live figures stay readable.
    l->setStyleSheet(QStringLiteral("QLabel:disabled { color: rgb(80, 80, 80); }"));
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 12);
    return l;
}

}  // namespace

ResultStrip::ResultStrip(IMessages* messages, QWidget* parent, Place place)
    : QWidget(parent), m_messages(messages), m_place(place) {
    const bool strip = place == kStrip;
    // The strip's labels carry a "2" before their index.
    const auto name = [strip](const char* base) {
        return QString::fromLatin1(base) + (strip ? QStringLiteral("2_") : QStringLiteral("_"));
    };
    setObjectName(strip ? QStringLiteral("resultStrip") : QStringLiteral("resultsPage"));
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(strip ? 3 : 6);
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
        h->addStretch();
        h->addWidget(shpFreqColor2[static_cast<size_t>(c)]);
        h->addWidget(lblFreqColor2[static_cast<size_t>(c)]);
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
    lblClicksGreateLqPC2 = qobject_cast<QLabel*>(m_grid->itemAtPosition(7, 0)->widget());
    lblClicksGreateLqPC2->setObjectName(strip ? QStringLiteral("lblClicksGreateLqPC2")
                                              : QStringLiteral("lblClicksGreateLqPC"));
    for (int32_t c = 1; c <= 4; ++c) {
        lblClickRate2_[static_cast<size_t>(c)]->setText(QStringLiteral("0.00"));
    }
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
}

void ResultStrip::AddRow(int row, const QString& caption, Row& labels, const QString& prefix) {
    m_grid->addWidget(new QLabel(caption, this), row, 0);
    for (int32_t c = 1; c <= 4; ++c) {
        labels[static_cast<size_t>(c)] = Value(this, prefix + QString::number(c));
        m_grid->addWidget(labels[static_cast<size_t>(c)], row, c);
    }
}

void ResultStrip::SetValuesEnabled(bool enabled) {
    for (Row* row : {&lblClickRate2_, &lblClicks2_, &lblContDist2_, &lblL2_, &lblLq2_, &lblClicksGreateLq2_,
                     &lblClicksGreateLqPC2_}) {
        for (int32_t c = 1; c <= 4; ++c)
            (*row)[static_cast<size_t>(c)]->setEnabled(enabled);
    }
}

void ResultStrip::SetChannelCount(int32_t count) {
    m_channels = std::clamp(count, 1, 4);
    for (int32_t c = 1; c <= 4; ++c) {
        const bool shown = c <= m_channels;
        for (int row = 0; row < m_grid->rowCount(); ++row) {
            if (QLayoutItem* item = m_grid->itemAtPosition(row, c)) {
                if (item->widget()) item->widget()->setVisible(shown);
            }
        }
    }
}

void ResultStrip::SetChannelCaption(int32_t channel, const QString& text, const QColor& color) {
    if (channel < 1 || channel > 4) return;
    lblFreqColor2[static_cast<size_t>(channel)]->setText(text);
    shpFreqColor2[static_cast<size_t>(channel)]->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid #606060;").arg(color.name()));
}

void ResultStrip::SetLimit(int32_t channel, const QString& text) {
    if (channel >= 1 && channel <= 4) lblL2_[static_cast<size_t>(channel)]->setText(text);
}

void ResultStrip::SetPercentCaption(const QString& caption) {
    lblClicksGreateLqPC2->setText(caption);
}

void ResultStrip::SetMeasTime(const QString& text) {
    lblMeasTime2->setText(text);
}

void ResultStrip::SetChannelResults(int32_t channel, const ChannelResultTexts& t) {
    if (channel < 1 || channel > 4) return;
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
    if (lblLAnalysis2->text() != caption) lblLAnalysis2->setText(caption);
    SetTextColor(lblLAnalysis2, ColorFromBgr(color));
}

QString ResultStrip::ClicksText(int32_t channel) const {
    return channel >= 1 && channel <= 4 ? lblClicks2_[static_cast<size_t>(channel)]->text() : QString();
}

QString ResultStrip::ClickRateText(int32_t channel) const {
    return channel >= 1 && channel <= 4 ? lblClickRate2_[static_cast<size_t>(channel)]->text() : QString();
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
