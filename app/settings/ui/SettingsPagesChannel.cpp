// "Channel Settings": one tab per channel with its frequency, limit, PK
// margin, correction and the interpretation entry.
#include "settings/ui/SettingsPages.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "base/Numbers.h"
#include "base/ui/UiHelpers.h"
#include "settings/ui/LimitTableDialog.h"
#include "settings/ui/SettingsPagesLayout.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

// Builds the tab bar above a frame holding the channel fields. The tab bar's currentChanged drives
// the switch between channels, and the frame is restyled per channel by ColourChannelFrame. Only
// txtFrequency is validated while it is being typed; the other fields are read when the tab
// changes, the limit dialog opens, or the page is validated.
QWidget* SettingsPages::BuildChannelPage() {
    QWidget* page = PageFrame(nullptr, "fraMain_1");
    tabChannels = new QTabBar(page);
    tabChannels->setObjectName(QStringLiteral("tabChannels"));
    tabChannels->setDrawBase(false);
    tabChannels->setExpanding(false);

    fraChannelSettings = new QFrame(page);
    fraChannelSettings->setObjectName(QStringLiteral("fraChannelSettings"));
    txtFrequency = Field("txtFrequency", 7, kChannelPage);
    txtL = Field("txtL", 7, kChannelPage);
    btnInputsWindowLimit = new QPushButton(QStringLiteral("Select predefined limit"), fraChannelSettings);
    btnInputsWindowLimit->setObjectName(QStringLiteral("btnInputsWindowLimit"));
    btnInputsWindowLimit->setAutoDefault(false);
    txtLimitMarginPK = Field("txtLimitMarginPK", 7, kChannelPage);
    txtChannelCorrection = Field("txtChannelCorrection", 7, kChannelPage);
    lblInterpretation2 = Caption(QStringLiteral("Max. number of Clicks > Lq"), fraChannelSettings);
    lblInterpretation2->setObjectName(QStringLiteral("lblInterpretation2"));
    txtInterpretation2 = Field("txtInterpretation2", 7, kChannelPage);
    chkActive = new QCheckBox(fraChannelSettings);
    chkActive->setObjectName(QStringLiteral("chkActive"));
    // chkActive stays hidden, yet UpdateTmpChannelSettings reads its checked state into the fields
    // it validates, and ColourChannelFrame sets its text colour.
    chkActive->setVisible(false);

    auto* grid = new QGridLayout(fraChannelSettings);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(Caption(QStringLiteral("Frequency"), fraChannelSettings), 0, 0);
    grid->addWidget(txtFrequency, 0, 1);
    grid->addWidget(UnitLabel(QStringLiteral("kHz")), 0, 2);
    grid->addWidget(Caption(QStringLiteral("Limit of continuous disturbance"), fraChannelSettings), 1, 0);
    grid->addWidget(txtL, 1, 1);
    grid->addWidget(UnitLabel(QStringLiteral("dBuV")), 1, 2);
    grid->addWidget(btnInputsWindowLimit, 1, 3);
    grid->addWidget(Caption(QStringLiteral("Margin for PK Detector"), fraChannelSettings), 2, 0);
    grid->addWidget(txtLimitMarginPK, 2, 1);
    grid->addWidget(UnitLabel(QStringLiteral("dB")), 2, 2);
    grid->addWidget(Caption(QStringLiteral("Channel Correction"), fraChannelSettings), 3, 0);
    grid->addWidget(txtChannelCorrection, 3, 1);
    grid->addWidget(UnitLabel(QStringLiteral("dB")), 3, 2);
    grid->addWidget(lblInterpretation2, 4, 0);
    grid->addWidget(txtInterpretation2, 4, 1);
    grid->addWidget(chkActive, 5, 0);

    QVBoxLayout* layout = ContentColumn(page);
    layout->setSpacing(0);
    layout->addWidget(tabChannels);
    layout->addWidget(fraChannelSettings);
    layout->addStretch();
    // chkActive is hidden, so it is left out of the tab order.
    TabChain({tabChannels, txtFrequency, txtL, btnInputsWindowLimit, txtLimitMarginPK, txtChannelCorrection,
              txtInterpretation2});

    // currentChanged also fires when the index is set in code, so tabChannels_Click filters those
    // calls with m_updating and with the equality test against m_channelTab.
    connect(tabChannels, &QTabBar::currentChanged, this, [this](int index) { tabChannels_Click(index); });
    connect(btnInputsWindowLimit, &QPushButton::clicked, this, [this] { btnInputsWindowLimit_Click(); });
    // textEdited is not emitted by setText, so refreshing the field from the working copy does not
    // re-enter txtFrequency_Change.
    connect(txtFrequency, &QLineEdit::textEdited, this, [this] { txtFrequency_Change(); });
    return page;
}

// The colour arrives packed as BGR and ColorFromBgr turns it into a QColor. The
// "#fraChannelSettings" selector limits the border to this frame alone, so child widgets that are
// also QFrames (QLabel is one) do not get a border.
void SettingsPages::ColourChannelFrame(uint32_t color) {
    const QColor c = ColorFromBgr(color);
    fraChannelSettings->setStyleSheet(
        QStringLiteral("QFrame#fraChannelSettings { border: 2px solid %1; border-radius: 3px; }")
            .arg(c.name()));
    SetTextColor(chkActive, c);
}

// When the entry is hidden its text becomes "0", so a later validation of the page reads 0 rather
// than a stale value. The upper-quartile result is shown only when MCM is set and m_Interpretation
// is 2.
void SettingsPages::UpdateInterpretationDisplay(double frequency_kHz) {
    const bool four = m_tmp.MCM;
    const bool visible = InterpretationEntryVisible(frequency_kHz, m_tmp.m_Interpretation, four);
    lblInterpretation2->setVisible(visible);
    txtInterpretation2->setVisible(visible);
    txtInterpretation2->setText(visible ? QString::number(m_tmp.m_lngInterpretation2) : QStringLiteral("0"));
    m_host.ShowInterpretationResults(four && m_tmp.m_Interpretation == 2,
                                     PercentRowCaption(frequency_kHz, m_tmp.m_Interpretation, four));
}

// By the time currentChanged fires, currentIndex() already names the new tab while the fields
// still hold the previous channel. Validation therefore runs for m_channelTab, the old channel,
// before anything switches.
void SettingsPages::tabChannels_Click(int index) {
    if (m_updating || index == m_channelTab) return;
    const int previous = m_channelTab;
    if (!UpdateTmpChannelSettings()) {
        // Refused: the tab of the channel being edited stays selected.
        const QSignalBlocker block(tabChannels);
        tabChannels->setCurrentIndex(previous);
        return;
    }
    // The new tab becomes the edited channel only after the old channel's fields were accepted
    // into m_tmp. The accepted copy is then published to g_MeasSettings before the fields are
    // refreshed.
    m_channelTab = index;
    m_state.g_MeasSettings.CopyFrom(m_tmp);
    UpdateTabChannels();
}

void SettingsPages::btnInputsWindowLimit_Click() {
    // If the current fields are refused, the dialog does not open, so it always starts from a
    // working copy that holds what is typed.
    if (!UpdateTmpChannelSettings()) return;
    LimitTableDialog::ShowModal(m_tmp, m_channelTab, btnInputsWindowLimit->window());
    // SelectedChannelTab is currentIndex()+1. With no tabs it returns -1+1 = 0, which the range
    // check skips, so txtL is left alone.
    const int32_t channel = SelectedChannelTab();
    if (channel >= 1 && channel <= m_tmp.ChannelCount())
        txtL->setText(PlainNumber(m_tmp.GetChannelMeasSetting(channel).Limit_dBuV));
}

// Runs on every keystroke. FrequencyEntry::BeingTyped tells the rules the entry is unfinished. The
// boolean result is not checked: the interpretation display, g_MeasSettings and the outside labels
// are updated either way.
void SettingsPages::txtFrequency_Change() {
    if (txtFrequency->isReadOnly()) return;
    UpdateTmpChannelSettings(FrequencyEntry::BeingTyped);
    UpdateInterpretationDisplay(ParseDecimal(txtFrequency->text()));
    m_state.g_MeasSettings.CopyFrom(m_tmp);
    m_host.UpdateChannelLabels();
}

bool SettingsPages::UpdateTmpChannelSettings(FrequencyEntry frequencyEntry) {
    // One validation at a time across all four pages. A call that arrives while another
    // validation, or its message, is under way returns false at once without reading any field.
    if (m_validating) return false;
    m_validating = true;
    ChannelPageFields f;
    f.frequency = txtFrequency->text();
    f.active = chkActive->isChecked();
    f.limit = txtL->text();
    f.pkMargin = txtLimitMarginPK->text();
    f.channelCorrection = txtChannelCorrection->text();
    f.interpretation2 = txtInterpretation2->text();
    // The channel whose values the fields show.
    const PanelOutcome out =
        tarvex::UpdateTmpChannelSettings(f, m_channelTab + 1, m_tmp, m_messages, frequencyEntry);
    // The outcome is applied while m_validating is still set, so anything Apply triggers cannot
    // start a nested validation.
    Apply(out);
    m_validating = false;
    return out.ok;
}

int32_t SettingsPages::SelectedChannelTab() const {
    return tabChannels->currentIndex() + 1;
}

}  // namespace tarvex::ui
