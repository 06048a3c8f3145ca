// "Meas. Settings": test duration (time or clicks), RF attenuation,
// correction and input.
#include "settings/ui/SettingsPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "base/ui/UiHelpers.h"
#include "settings/ui/SettingsPagesLayout.h"

namespace tarvex::ui {

// Builds the duration choice (time or a click count with its end condition plus two help lines),
// the attenuation, the correction and the input choice. Handlers only switch enabling and refresh
// the help text; the values reach m_tmp through UpdateTmpMeasSettings.
QWidget* SettingsPages::BuildMeasPage() {
    QWidget* page = PageFrame(nullptr, "fraMain_0");
    auto* durationBox = new QGroupBox(QStringLiteral("Test Duration:"), page);
    optDurationGroup = new QButtonGroup(this);
    optDuration[0] =
        Option(QStringLiteral("Time"), QStringLiteral("optDuration_0"), optDurationGroup, 0, durationBox);
    optDuration[1] =
        Option(QStringLiteral("Clicks"), QStringLiteral("optDuration_1"), optDurationGroup, 1, durationBox);
    txtHours = Field("txtHours", 1, kMeasPage);
    // Typing is capped at one hour digit and two digits each for minutes and seconds, which gives
    // the h:mm:ss shape.
    txtHours->setMaxLength(1);
    txtMinutes = Field("txtMinutes", 2, kMeasPage);
    txtMinutes->setMaxLength(2);
    txtSeconds = Field("txtSeconds", 2, kMeasPage);
    txtSeconds->setMaxLength(2);
    for (QLineEdit* e : {txtHours, txtMinutes, txtSeconds})
        e->setAlignment(Qt::AlignCenter);
    txtNumberOfClicks = Field("txtNumberOfClicks", 5, kMeasPage);
    cboClicksEnd = new QComboBox(durationBox);
    cboClicksEnd->setObjectName(QStringLiteral("cboClicksEnd"));
    lblHelpMS = new QLabel(durationBox);
    lblHelpMS->setObjectName(QStringLiteral("lblHelpMS"));
    lblHelpCispr = new QLabel(durationBox);
    lblHelpCispr->setObjectName(QStringLiteral("lblHelpCispr"));
    for (QLabel* l : {lblHelpMS, lblHelpCispr}) {
        l->setWordWrap(true);
        // Room for the longest help line, so the page keeps its size.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(
            QStringLiteral("Measurement stops after detecting 1000 clicks at 150kHz AND 500kHz.")));
        ui::SetTextColor(l, QColor(0x30, 0x50, 0x90));
    }

    auto* time = new QHBoxLayout;
    time->setSpacing(2);
    time->addWidget(txtHours);
    time->addWidget(new QLabel(QStringLiteral(":")));
    time->addWidget(txtMinutes);
    time->addWidget(new QLabel(QStringLiteral(":")));
    time->addWidget(txtSeconds);
    time->addSpacing(6);
    time->addWidget(UnitLabel(QStringLiteral("[h:mm:ss]")));
    time->addStretch();
    auto* clicks = new QHBoxLayout;
    clicks->addWidget(txtNumberOfClicks);
    clicks->addWidget(cboClicksEnd);
    clicks->addStretch();
    auto* d = new QGridLayout(durationBox);
    d->setVerticalSpacing(8);
    d->addWidget(optDuration[0], 0, 0);
    d->addLayout(time, 0, 1);
    d->addWidget(optDuration[1], 1, 0);
    d->addLayout(clicks, 1, 1);
    d->addWidget(lblHelpMS, 2, 0, 1, 2);
    d->addWidget(lblHelpCispr, 3, 0, 1, 2);
    d->setColumnStretch(1, 1);

    chkAtt = new QCheckBox(QStringLiteral("RF Attenuation"), page);
    chkAtt->setObjectName(QStringLiteral("chkAtt"));
    txtAtt = Field("txtAtt", 4, kMeasPage);
    lblAttUnit = UnitLabel(QStringLiteral("dB"));
    lblAttUnit->setObjectName(QStringLiteral("lblAttUnit"));
    txtCorrection = Field("txtCorrection", 6, kMeasPage);
    // The input group is not kept as a member; its state is read through optInput.
    auto* inputGroup = new QButtonGroup(this);
    optInput[0] = Option(QStringLiteral("1"), QStringLiteral("optInput_0"), inputGroup, 0, page);
    optInput[1] = Option(QStringLiteral("2"), QStringLiteral("optInput_1"), inputGroup, 1, page);
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(optInput[0]);
    inputs->addWidget(optInput[1]);
    inputs->addStretch();

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(chkAtt, 0, 0);
    grid->addWidget(txtAtt, 0, 1);
    grid->addWidget(lblAttUnit, 0, 2);
    grid->addWidget(Caption(QStringLiteral("Correction:"), page), 1, 0);
    grid->addWidget(txtCorrection, 1, 1);
    grid->addWidget(UnitLabel(QStringLiteral("dB")), 1, 2);
    grid->addWidget(Caption(QStringLiteral("Input:"), page), 2, 0);
    grid->addLayout(inputs, 2, 1, 1, 2);
    grid->setColumnStretch(3, 1);

    QVBoxLayout* layout = ContentColumn(page);
    layout->addWidget(durationBox);
    layout->addLayout(grid);
    layout->addStretch();
    TabChain({optDuration[0], txtHours, txtMinutes, txtSeconds, optDuration[1], txtNumberOfClicks,
              cboClicksEnd, chkAtt, txtAtt, txtCorrection, optInput[0], optInput[1]});

    connect(optDurationGroup, &QButtonGroup::idClicked, this, [this](int id) { optDuration_Click(id); });
    // The help text follows every typed change of the click count and each choice of end
    // condition.
    connect(txtNumberOfClicks, &QLineEdit::textEdited, this, [this] { UpdateDurationHelp(); });
    connect(cboClicksEnd, &QComboBox::activated, this, [this] { UpdateDurationHelp(); });
    connect(chkAtt, &QCheckBox::clicked, this, [this] { chkAtt_Click(); });
    return page;
}

void SettingsPages::UpdateDurationCaption() {
    // N type 2 (switching operations) renames the clicks option. Otherwise cboClicksEnd is shown
    // when MCM is set; this method never hides it.
    if (SelectedNType() == 2) {
        optDuration[1]->setText(QStringLiteral("Switching Cycles"));
    } else {
        optDuration[1]->setText(QStringLiteral("Clicks"));
        if (m_tmp.MCM) cboClicksEnd->setVisible(true);
    }
}

void SettingsPages::UpdateDurationHelp() {
    // The help text is left unchanged while the window is hidden.
    if (!m_host.WindowVisible()) return;
    const DurationHelp help = tarvex::UpdateDurationHelp(
        optDuration[0]->isChecked(), txtNumberOfClicks->text(), m_tmp.MCM, cboClicksEnd->currentIndex());
    lblHelpMS->setText(help.ms);
    lblHelpCispr->setText(help.cispr);
}

void SettingsPages::SelectClicksEnd(int32_t clicksEnd) {
    // Only 0 and 1 are kept; any other value, for example 5, selects 0.
    cboClicksEnd->setCurrentIndex(clicksEnd == 0 || clicksEnd == 1 ? clicksEnd : 0);
}

// The clicked id is unused; ApplyDurationControls reads the checked state instead.
void SettingsPages::optDuration_Click(int) {
    ApplyDurationControls();
    UpdateDurationHelp();
}

void SettingsPages::ApplyDurationControls() {
    const bool byClicks = optDuration[1]->isChecked();
    txtNumberOfClicks->setEnabled(byClicks);
    cboClicksEnd->setEnabled(byClicks);
}

void SettingsPages::chkAtt_Click() {
    ApplyAttenuationControls();
    // Unchecking validates at once so that m_tmp drops manual attenuation; checking only enables
    // txtAtt.
    if (!chkAtt->isChecked()) UpdateTmpMeasSettings();
}

void SettingsPages::ApplyAttenuationControls() {
    txtAtt->setEnabled(chkAtt->isChecked());
    lblAttUnit->setEnabled(chkAtt->isChecked());
}

void SettingsPages::txtAtt_LostFocus() {
    const AttenuationCheck check = CheckAttenuationEntry(txtAtt->text(), m_receiver.HasSession(), m_receiver);
    // The field always takes the text the check returns. On refusal it turns red and the focus
    // goes back to it.
    txtAtt->setText(check.text);
    if (!check.accepted) {
        SetTextColor(txtAtt, Qt::red);
        FocusField(txtAtt);
    }
}

bool SettingsPages::UpdateTmpMeasSettings() {
    // The guard is shared with the other pages, so this returns false while any page's validation
    // is in progress.
    if (m_validating) return false;
    m_validating = true;
    MeasPageFields f;
    f.byTime = optDuration[0]->isChecked();
    f.hours = txtHours->text();
    f.minutes = txtMinutes->text();
    f.seconds = txtSeconds->text();
    f.numberOfClicks = txtNumberOfClicks->text();
    f.clicksEnd = cboClicksEnd->currentIndex();
    f.manualAttenuation = chkAtt->isChecked();
    f.attenuation = txtAtt->text();
    f.correction = txtCorrection->text();
    // Only input 1's state is passed; input 2 is implied when it is unchecked.
    f.input1 = optInput[0]->isChecked();
    const PanelOutcome out = tarvex::UpdateTmpMeasSettings(f, m_tmp, m_messages);
    Apply(out);
    m_validating = false;
    return out.ok;
}

}  // namespace tarvex::ui
