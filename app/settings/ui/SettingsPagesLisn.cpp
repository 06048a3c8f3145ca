// "LISN ": type, phase and the 150 kHz highpass filter; a choice goes to
// the receiver at once.
#include "settings/ui/SettingsPages.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/ui/SettingsPagesLayout.h"

namespace tarvex::ui {

// Three groups of options whose ids equal their array indices, so CheckedIndex and the ids agree.
// A type click updates which options are enabled and then sends the choice; phase and filter
// clicks only send it.
QWidget* SettingsPages::BuildLisnPage() {
    QWidget* page = PageFrame(nullptr, "fraMain_3");
    fraLisnType = new QGroupBox(QStringLiteral("LISN Type"), page);
    fraLisnType->setObjectName(QStringLiteral("fraLisnType"));
    optLisnTypeGroup = new QButtonGroup(this);
    const char* types[] = {"Off", "Pelor", "Tessin", "Varuk / Omdal", "Grint"};
    auto* t = new QVBoxLayout(fraLisnType);
    // The loop bounds of 5 and 4 must match the sizes of optLisnType, optPhase and their caption
    // arrays.
    for (int i = 0; i < 5; ++i) {
        optLisnType[static_cast<size_t>(i)] =
            Option(QString::fromLatin1(types[i]), QStringLiteral("optLisnType_%1").arg(i), optLisnTypeGroup,
                   i, fraLisnType);
        t->addWidget(optLisnType[static_cast<size_t>(i)]);
    }
    t->setAlignment(Qt::AlignTop);

    fraPhase = new QGroupBox(QStringLiteral("Phase"), page);
    fraPhase->setObjectName(QStringLiteral("fraPhase"));
    optPhaseGroup = new QButtonGroup(this);
    const char* phases[] = {"N", "L1", "L2", "L3"};
    auto* p = new QVBoxLayout(fraPhase);
    for (int i = 0; i < 4; ++i) {
        optPhase[static_cast<size_t>(i)] = Option(
            QString::fromLatin1(phases[i]), QStringLiteral("optPhase_%1").arg(i), optPhaseGroup, i, fraPhase);
        p->addWidget(optPhase[static_cast<size_t>(i)]);
    }
    p->setAlignment(Qt::AlignTop);

    fraFilter = new QGroupBox(QStringLiteral("150 kHz Highpass Filter"), page);
    fraFilter->setObjectName(QStringLiteral("fraFilter"));
    optFilterGroup = new QButtonGroup(this);
    optFilter[0] = Option(QStringLiteral("Off"), QStringLiteral("optFilter_0"), optFilterGroup, 0, fraFilter);
    optFilter[1] = Option(QStringLiteral("On"), QStringLiteral("optFilter_1"), optFilterGroup, 1, fraFilter);
    auto* f = new QVBoxLayout(fraFilter);
    f->addWidget(optFilter[0]);
    f->addWidget(optFilter[1]);
    f->setAlignment(Qt::AlignTop);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(fraLisnType);
    row->addWidget(fraPhase);
    row->addWidget(fraFilter);
    QVBoxLayout* layout = ContentColumn(page);
    layout->addLayout(row);
    layout->addStretch();

    connect(optLisnTypeGroup, &QButtonGroup::idClicked, this, [this] { optLisnType_Click(); });
    connect(optPhaseGroup, &QButtonGroup::idClicked, this, [this] { ApplyLisnSettings(); });
    connect(optFilterGroup, &QButtonGroup::idClicked, this, [this] { ApplyLisnSettings(); });
    return page;
}

void SettingsPages::ShowLisnSettings() {
    // Clamping keeps the index inside the arrays: a stored type of 7 shows as 4, and -1 shows as
    // 0.
    const auto type = static_cast<size_t>(std::clamp<int32_t>(m_tmp.m_eLisnType, 0, 4));
    const auto phase = static_cast<size_t>(std::clamp<int32_t>(m_tmp.m_eLisnPhase, 0, 3));
    optLisnType[type]->setChecked(true);
    optPhase[phase]->setChecked(true);
    optFilter[m_tmp.m_blnLisnFilter ? 1 : 0]->setChecked(true);
    // The LISN option's click handling, as when it is selected anew.
    optLisnType_Click();
}

void SettingsPages::optLisnType_Click() {
    UpdateLisnControls();
    ApplyLisnSettings();
}

void SettingsPages::UpdateLisnControls() {
    // CheckedIndex can pass -1 when nothing is checked. L2/L3 are enabled separately from N/L1,
    // and a phaseIndex of 0 or more forces that phase when it differs from the checked one.
    const LisnControls c = LisnControlsFor(CheckedIndex(optLisnType), CheckedIndex(optPhase));
    fraFilter->setEnabled(c.filter);
    for (auto* b : optFilter)
        b->setEnabled(c.filter);
    fraPhase->setEnabled(c.phase);
    optPhase[0]->setEnabled(c.phase);
    optPhase[1]->setEnabled(c.phase);
    optPhase[2]->setEnabled(c.l2l3);
    optPhase[3]->setEnabled(c.l2l3);
    if (c.phaseIndex >= 0 && c.phaseIndex != CheckedIndex(optPhase))
        optPhase[static_cast<size_t>(c.phaseIndex)]->setChecked(true);
}

void SettingsPages::ApplyLisnSettings() {
    // Nothing is sent while the window is hidden, so ShowLisnSettings during setup reaches the
    // receiver only once the window is visible.
    if (!m_host.WindowVisible()) return;
    // The buttons' choice goes to the receiver now; the working copy takes
    // it when the page is left.
    cMeasSettings chosen;
    // max(0, …) sends 0 when no option is checked.
    chosen.m_eLisnType = std::max(0, CheckedIndex(optLisnType));
    chosen.m_eLisnPhase = std::max(0, CheckedIndex(optPhase));
    chosen.m_blnLisnFilter = optFilter[1]->isChecked();
    m_receiver.SendLisnSettings(chosen);
}

bool SettingsPages::UpdateTmpLisnSettings() {
    // No rule applies to this page: it copies the buttons and always succeeds.
    m_tmp.m_eLisnType = std::max(0, CheckedIndex(optLisnType));
    m_tmp.m_eLisnPhase = std::max(0, CheckedIndex(optPhase));
    m_tmp.m_blnLisnFilter = optFilter[1]->isChecked();
    return true;
}

}  // namespace tarvex::ui
