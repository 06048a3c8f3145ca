/*
 * Shows the predefined limits for each equipment category: the category radio buttons, and either
 * a four-row limit table or a frequency combo with one value. Only one of the two groups is
 * visible at a time. ShowModal fixes the order of calls: construct, Prepare, exec, Finish. Prepare
 * loads a LimitTableState through OpenLimitTable and sets the controls while handlers are muted by
 * m_events. Current combines that state with the checked category and the combo row, ShowLimits
 * formats the limits from it, and Finish passes it to ApplyLimitTable unless cancelled.
 */
#include "settings/ui/LimitTableDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/ui/WindowPlacement.h"
#include "settings/MeasSettings.h"

namespace tarvex::ui {

namespace {

// A value display that looks like a sunken field with the base background. It is wide enough for
// "000 dBuV" plus 16 px.
QLabel* ValueLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("000 dBuV")) + 16);
    l->setAutoFillBackground(true);
    l->setBackgroundRole(QPalette::Base);
    return l;
}

}  // namespace

LimitTableDialog::LimitTableDialog(cMeasSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName(QStringLiteral("LimitTable"));
    setWindowTitle(QStringLiteral("Limit for continuous disturbances"));

    auto* typeBox = new QGroupBox(QStringLiteral("Type"), this);
    m_types = new QButtonGroup(this);
    auto* types = new QVBoxLayout(typeBox);
    // Each category gets one button, from 0 up to and including kUserDefinedLimit. The button's
    // group id equals its index in optLimitType and in kLimitCategoryCaptions.
    for (int i = 0; i <= kUserDefinedLimit; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kLimitCategoryCaptions[i]), typeBox);
        b->setObjectName(QStringLiteral("optLimitType_%1").arg(i));
        m_types->addButton(b, i);
        types->addWidget(b);
        optLimitType[static_cast<size_t>(i)] = b;
    }
    // "User Defined" only shows that the limits are the user's own.
    optLimitType[kUserDefinedLimit]->setEnabled(false);

    fraFourChannels = new QGroupBox(QStringLiteral("Limit"), this);
    fraFourChannels->setObjectName(QStringLiteral("fraFourChannels"));
    auto* four = new QGridLayout(fraFourChannels);
    // Row n shows frequencies[n] next to lblLimit[n].
    const char* frequencies[] = {"150 kHz", "500 kHz", "1.4 MHz", "30 MHz"};
    for (int n = 0; n < kLimitRows; ++n) {
        four->addWidget(new QLabel(QString::fromLatin1(frequencies[n]), fraFourChannels), n, 0);
        lblLimit[static_cast<size_t>(n)] = ValueLabel(fraFourChannels, QStringLiteral("lblLimit_%1").arg(n));
        four->addWidget(lblLimit[static_cast<size_t>(n)], n, 1);
    }
    // The stretch row below the last limit keeps the rows at the top of the box.
    four->setRowStretch(kLimitRows, 1);

    fraOneChannel = new QGroupBox(QStringLiteral("Limit"), this);
    fraOneChannel->setObjectName(QStringLiteral("fraOneChannel"));
    cboLimitTabFreq = new QComboBox(fraOneChannel);
    cboLimitTabFreq->setObjectName(QStringLiteral("cboLimitTabFreq"));
    for (const char* item : kLimitFrequencyItems)
        cboLimitTabFreq->addItem(QString::fromLatin1(item));
    LimitTabLFLimitLabel = ValueLabel(fraOneChannel, QStringLiteral("LimitTabLFLimitLabel"));
    auto* one = new QGridLayout(fraOneChannel);
    one->addWidget(cboLimitTabFreq, 0, 0);
    one->addWidget(new QLabel(QStringLiteral("MHz"), fraOneChannel), 0, 1);
    // The value label spans both columns under the combo and its unit.
    one->addWidget(LimitTabLFLimitLabel, 1, 0, 1, 2);
    one->setRowStretch(2, 1);

    LimitTabOKBtn = new QPushButton(QStringLiteral("OK"), this);
    LimitTabOKBtn->setObjectName(QStringLiteral("LimitTabOKBtn"));
    LimitTabOKBtn->setDefault(true);
    LimitTabCancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    LimitTabCancelBtn->setObjectName(QStringLiteral("LimitTabCancelBtn"));

    auto* top = new QHBoxLayout;
    top->addWidget(typeBox);
    top->addWidget(fraFourChannels);
    top->addWidget(fraOneChannel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(LimitTabOKBtn);
    buttons->addWidget(LimitTabCancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // A fixed-size layout lets the dialog take the size of whichever limit group Prepare leaves
    // visible.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Until Prepare has finished, m_events is false and the handlers do nothing.
    connect(m_types, &QButtonGroup::idClicked, this, [this] {
        if (m_events) ShowLimits();
    });
    // Choosing a frequency refreshes the shown limit and enables OK.
    connect(cboLimitTabFreq, &QComboBox::activated, this, [this] {
        if (!m_events) return;
        ShowLimits();
        LimitTabOKBtn->setEnabled(true);
    });
    connect(LimitTabOKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(LimitTabCancelBtn, &QPushButton::clicked, this, [this] { reject(); });

    // The dialog's own loading.
    cboLimitTabFreq->setCurrentIndex(0);
    blnCancel = false;
}

void LimitTableDialog::Prepare() {
    // Handlers stay off while the stored state is put on the controls, and are switched on again
    // only at the end.
    m_events = false;
    m_state = OpenLimitTable(m_settings);
    fraFourChannels->setVisible(m_state.fourChannel);
    fraOneChannel->setVisible(!m_state.fourChannel);
    optLimitType[static_cast<size_t>(m_state.category)]->setChecked(true);
    // In four-channel mode the hidden combo is left untouched.
    if (!m_state.fourChannel) {
        cboLimitTabFreq->setCurrentIndex(m_state.frequencyRow);
        cboLimitTabFreq->setEnabled(m_state.frequencyEnabled);
    }
    ShowLimits();
    m_events = true;
}

LimitTableState LimitTableDialog::Current() const {
    LimitTableState st = m_state;
    // With no category checked, the state falls back to kUserDefinedLimit. The other fields of the
    // state stay as OpenLimitTable returned them.
    st.category = m_types->checkedId() >= 0 ? m_types->checkedId() : kUserDefinedLimit;
    // The combo row is taken in both modes.
    st.frequencyRow = cboLimitTabFreq->currentIndex();
    return st;
}

void LimitTableDialog::ShowLimits() {
    const LimitTableState st = Current();
    if (st.fourChannel) {
        const auto texts = FourChannelLimitTexts(st, m_settings);
        // The labels are filled by the index of the returned texts, one per row.
        for (size_t n = 0; n < texts.size(); ++n)
            lblLimit[n]->setText(texts[n]);
    } else {
        LimitTabLFLimitLabel->setText(OneChannelLimitText(st, m_settings));
    }
}

void LimitTableDialog::Finish() {
    // Any result other than Accepted sets blnCancel. A caller that has set blnCancel itself also
    // skips the apply.
    if (result() != Accepted) blnCancel = true;
    if (blnCancel) return;
    ApplyLimitTable(Current(), m_settings);
}

// The channel index is ignored.
void LimitTableDialog::ShowModal(cMeasSettings& settings, int /*channelIndex*/, QWidget* parent) {
    LimitTableDialog dialog(settings, parent);
    dialog.Prepare();
    // The dialog is placed after Prepare, so the visible group has already decided its size.
    PlaceDialog(&dialog);
    dialog.exec();
    dialog.Finish();
}

}  // namespace tarvex::ui
