/*
 * Builds the general settings dialog and moves values between its controls and a
 * GeneralSettingsChoice. FillFromSettings derives a choice from the program settings with
 * GeneralSettingsFor, and ShowChoice puts it on the controls; Choice reads the controls back into
 * a choice. A click on Repetitive Igniters rewrites the current choice through
 * ApplyRepetitiveIgnitersClick and shows it again, so nothing is stored before OK. OK hands the
 * choice to ApplyGeneralSettings together with both settings objects, the store and the messages,
 * then runs the refresh callback and accepts; Cancel only rejects.
 */
#include "settings/ui/GeneralSettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/MeasSettings.h"

namespace tarvex::ui {

GeneralSettingsDialog::GeneralSettingsDialog(cMeasSettings& settings, cMeasSettings& tmp,
                                             cRegistryStore& store, IMessages& messages,
                                             std::function<void()> resetSettings,
                                             std::function<void()> refreshPanels, QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_tmp(tmp),
      m_store(store),
      m_messages(messages),
      m_resetSettings(std::move(resetSettings)),
      m_refreshPanels(std::move(refreshPanels)) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("General Settings"));

    fraChannels = new QGroupBox(QStringLiteral("Number of Measurement Channels"), this);
    fraChannels->setObjectName(QStringLiteral("fraChannels"));
    optChannel[0] = new QRadioButton(QStringLiteral("4-Channel"), fraChannels);
    optChannel[0]->setObjectName(QStringLiteral("optChannel_0"));
    optChannel[1] = new QRadioButton(QStringLiteral("1-Channel"), fraChannels);
    optChannel[1]->setObjectName(QStringLiteral("optChannel_1"));
    auto* channels = new QHBoxLayout(fraChannels);
    channels->addWidget(optChannel[0]);
    channels->addWidget(optChannel[1]);
    channels->addStretch();

    auto* editionBox = new QGroupBox(QStringLiteral("CISPR 14-1"), this);
    m_editions = new QButtonGroup(this);
    // Array index and button id are the same number, but not in edition order: 1 is Ed. 5, 0 is
    // Ed. 6 and 2 is Ed. 7.
    optFD[1] = new QRadioButton(QStringLiteral("Ed. 5 (2005)"), editionBox);
    optFD[0] = new QRadioButton(QStringLiteral("Ed. 6 (2016)"), editionBox);
    optFD[2] = new QRadioButton(QStringLiteral("Ed. 7 (2020)"), editionBox);
    auto* editions = new QHBoxLayout;
    // Adding the buttons in the order 1, 0, 2 lays them out oldest edition first. Each button's
    // group id still equals its optFD index, so checkedId() can be used directly as fdType.
    for (int i : {1, 0, 2}) {
        optFD[static_cast<size_t>(i)]->setObjectName(QStringLiteral("optFD_%1").arg(i));
        m_editions->addButton(optFD[static_cast<size_t>(i)], i);
        editions->addWidget(optFD[static_cast<size_t>(i)]);
    }
    editions->addStretch();
    lblHelp = new QLabel(editionBox);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setWordWrap(true);
    lblHelp->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Room for the longer of the two help texts, so the dialog keeps its size.
    lblHelp->setMinimumHeight(lblHelp->fontMetrics().lineSpacing() * 4);
    auto* edition = new QVBoxLayout(editionBox);
    edition->addLayout(editions);
    edition->addWidget(lblHelp);

    chkLiveAnalysis = new QCheckBox(QStringLiteral("Live Analysis"), this);
    chkLiveAnalysis->setObjectName(QStringLiteral("chkLiveAnalysis"));
    chkRepetitiveIgniters = new QCheckBox(QStringLiteral("Repetitive Igniters"), this);
    chkRepetitiveIgniters->setObjectName(QStringLiteral("chkRepetitiveIgniters"));
    chkDenanLaw = new QCheckBox(QStringLiteral("Denan Law"), this);
    chkDenanLaw->setObjectName(QStringLiteral("chkDenanLaw"));
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkLiveAnalysis);
    checks->addWidget(chkRepetitiveIgniters);
    checks->addWidget(chkDenanLaw);
    checks->addStretch();

    cmdResetSettings = new QPushButton(QStringLiteral("Reset Settings"), this);
    cmdResetSettings->setObjectName(QStringLiteral("cmdResetSettings"));
    // Only OK reacts to Enter; Reset and Cancel are kept from becoming the default button.
    cmdResetSettings->setAutoDefault(false);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdResetSettings);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraChannels);
    layout->addWidget(editionBox);
    layout->addLayout(checks);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The minimum width is about 64 average characters of the dialog's font.
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);

    // The help text follows the clicked edition's id, which is also its fdType.
    connect(m_editions, &QButtonGroup::idClicked, this,
            [this](int id) { lblHelp->setText(EditionHelpText(id)); });
    // All controls are read into a choice, adjusted and shown again, so controls that depend on
    // this box change together.
    connect(chkRepetitiveIgniters, &QCheckBox::clicked, this, [this] {
        GeneralSettingsChoice c = Choice();
        ApplyRepetitiveIgnitersClick(c);
        ShowChoice(c);
    });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    // The refill comes after the callback, so the controls show whatever the callback left in the
    // settings. Without a callback, the refill only discards the unsaved changes on the controls.
    connect(cmdResetSettings, &QPushButton::clicked, this, [this] {
        if (m_resetSettings) m_resetSettings();
        FillFromSettings();
    });

    FillFromSettings();
}

void GeneralSettingsDialog::FillFromSettings() {
    ShowChoice(GeneralSettingsFor(m_settings));
}

void GeneralSettingsDialog::ShowChoice(const GeneralSettingsChoice& c) {
    // oneChannel selects "1-Channel" (index 1); otherwise "4-Channel" is selected.
    optChannel[c.oneChannel ? 1 : 0]->setChecked(true);
    fraChannels->setEnabled(c.channelChoiceEnabled);
    optChannel[0]->setEnabled(c.channelChoiceEnabled);
    optChannel[1]->setEnabled(c.channelChoiceEnabled);
    chkLiveAnalysis->setChecked(c.liveAnalysis);
    chkLiveAnalysis->setEnabled(c.liveAnalysisEnabled);
    chkRepetitiveIgniters->setChecked(c.repetitiveIgniters);
    chkDenanLaw->setChecked(c.denanLaw);
    // An fdType outside 0..2 leaves the edition buttons as they are, but it is still passed on for
    // the help text.
    if (c.fdType >= 0 && c.fdType <= 2) optFD[static_cast<size_t>(c.fdType)]->setChecked(true);
    // All three edition buttons share one enabled state; Choice reads it back from optFD[0] alone.
    for (auto* b : optFD)
        b->setEnabled(c.editionsEnabled);
    lblHelp->setText(EditionHelpText(c.fdType));
}

GeneralSettingsChoice GeneralSettingsDialog::Choice() const {
    GeneralSettingsChoice c;
    c.oneChannel = optChannel[1]->isChecked();
    // The enabled flags are read from the controls, so a choice shown by ShowChoice comes back
    // unchanged.
    c.channelChoiceEnabled = fraChannels->isEnabled();
    // If no edition is checked, checkedId() is -1 and the choice falls back to 2, the Ed. 7
    // button.
    c.fdType = m_editions->checkedId() >= 0 ? m_editions->checkedId() : 2;
    c.liveAnalysis = chkLiveAnalysis->isChecked();
    c.liveAnalysisEnabled = chkLiveAnalysis->isEnabled();
    c.editionsEnabled = optFD[0]->isEnabled();
    c.repetitiveIgniters = chkRepetitiveIgniters->isChecked();
    c.denanLaw = chkDenanLaw->isChecked();
    return c;
}

void GeneralSettingsDialog::cmdOk_Click() {
    ApplyGeneralSettings(Choice(), m_settings, m_tmp, m_store, m_messages);
    // The panels are refreshed after the settings are written, so they see the new values; the
    // dialog closes last.
    if (m_refreshPanels) m_refreshPanels();
    accept();
}

}  // namespace tarvex::ui
