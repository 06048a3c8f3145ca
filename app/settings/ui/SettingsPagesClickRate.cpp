// "Click Rate Settings": how the click rate N is found (measured, typed, or
// from counted switching operations and the factor f).
#include "settings/ui/SettingsPages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

#include "base/ui/UiHelpers.h"
#include "settings/ui/ConnectorDrawing.h"
#include "settings/ui/SettingsPagesLayout.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

// Builds the choice of how N is found, the switching-operations and factor entries, a read-only
// test duration, and the click rate. A ConnectorDrawing is laid over the grid, and an event filter
// keeps its anchors aligned with the rows.
QWidget* SettingsPages::BuildClickRatePage() {
    QWidget* page = PageFrame(nullptr, "fraMain_2");
    auto* heading = new QGroupBox(QStringLiteral("Determine Click Rate N by:"), page);
    optNGroup = new QButtonGroup(this);
    optN[0] = Option(QStringLiteral("Measuring Clicks"), QStringLiteral("optN_0"), optNGroup, 0, heading);
    optN[1] = Option(QStringLiteral("Manually"), QStringLiteral("optN_1"), optNGroup, 1, heading);
    optN[2] = Option(QStringLiteral("Counting Switching Operations"), QStringLiteral("optN_2"), optNGroup, 2,
                     heading);
    auto* options = new QVBoxLayout(heading);
    for (auto* b : optN)
        options->addWidget(b);

    txtSwitchingOperations = Field("txtSwitchingOperations", 7, kClickRatePage);
    Fac_Box = new QComboBox;
    Fac_Box->setObjectName(QStringLiteral("Fac_Box"));
    // Editable with NoInsert: a factor typed by hand is read through currentText() but never added
    // to the list.
    Fac_Box->setEditable(true);
    Fac_Box->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : kFactorItems)
        Fac_Box->addItem(QString::fromLatin1(item));
    Fac_Box->setFixedWidth(txtSwitchingOperations->width());
    txtClickRate = Field("txtClickRate", 7, kClickRatePage);
    lblClickRateUnit = UnitLabel(QStringLiteral("1/min"));
    lblClickRateUnit->setObjectName(QStringLiteral("lblClickRateUnit"));

    txtHours2 = Field("txtHours2", 1, kClickRatePage);
    txtMinutes2 = Field("txtMinutes2", 2, kClickRatePage);
    txtSeconds2 = Field("txtSeconds2", 2, kClickRatePage);
    // These duration fields are display-only: not editable and never focused, which is why they
    // are absent from the TabChain.
    for (QLineEdit* e : {txtHours2, txtMinutes2, txtSeconds2}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignCenter);
    }
    auto* duration = new QHBoxLayout;
    duration->setSpacing(2);
    duration->addWidget(txtHours2);
    duration->addWidget(new QLabel(QStringLiteral(":")));
    duration->addWidget(txtMinutes2);
    duration->addWidget(new QLabel(QStringLiteral(":")));
    duration->addWidget(txtSeconds2);
    duration->addStretch();

    // Switching operations and factor f give the click rate: the drawing
    // joins their rows and points at the click rate's unit.
    Shape1 = new ConnectorDrawing;
    lblClickRateUnit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(Caption(QStringLiteral("Switching Operations"), page), 0, 0);
    grid->addWidget(txtSwitchingOperations, 0, 1);
    grid->addWidget(Caption(QStringLiteral("Factor f:"), page), 1, 0);
    grid->addWidget(Fac_Box, 1, 1);
    grid->addWidget(Caption(QStringLiteral("Test Duration"), page), 2, 0);
    grid->addLayout(duration, 2, 1);
    grid->addWidget(Caption(QStringLiteral("Click Rate N"), page), 3, 0);
    grid->addWidget(txtClickRate, 3, 1);
    // The drawing spans rows 0–3 of column 2 and shares row 3 of that column with the unit label.
    grid->addWidget(Shape1, 0, 2, 4, 1);
    grid->addWidget(lblClickRateUnit, 3, 2);
    // Column 2 is the unit text's width plus 44 px, leaving room for the drawing's lines next to
    // "1/min".
    grid->setColumnMinimumWidth(2, lblClickRateUnit->sizeHint().width() + 44);
    grid->setColumnStretch(3, 1);

    QVBoxLayout* layout = ContentColumn(page);
    layout->addWidget(heading);
    layout->addLayout(grid);
    layout->addStretch();
    TabChain({optN[0], optN[1], optN[2], txtSwitchingOperations, Fac_Box, txtClickRate});

    // The drawing joins the rows of the grid: its anchors follow the layout.
    class AnchorWatch : public QObject {
    public:
        AnchorWatch(SettingsPages* pages, QObject* parent) : QObject(parent), m_pages(pages) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::Show) {
                auto centre = [this](QWidget* w) {
                    return w->mapTo(m_pages->Shape1->parentWidget(), w->rect().center()).y() -
                           m_pages->Shape1->y();
                };
                const QLabel* unit = m_pages->lblClickRateUnit;
                const int textEnd = unit->x() + unit->fontMetrics().horizontalAdvance(unit->text());
                m_pages->Shape1->SetAnchors(centre(m_pages->txtSwitchingOperations), centre(m_pages->Fac_Box),
                                            centre(m_pages->txtClickRate),
                                            textEnd + 6 - m_pages->Shape1->x());
            }
            // Returns false, so the drawing still receives the event itself.
            return false;
        }

    private:
        SettingsPages* m_pages;
    };
    // The filter is parented to Shape1 and is deleted together with it.
    Shape1->installEventFilter(new AnchorWatch(this, Shape1));

    // idClicked comes from user clicks and click(), not from setChecked, which is why
    // TakeManualClickRate calls click().
    connect(optNGroup, &QButtonGroup::idClicked, this, [this](int id) { optN_Click(id); });
    connect(txtSwitchingOperations, &QLineEdit::textEdited, this, [this] { CalcSwitchingClickRate(); });
    // activated fires when an item is chosen, not on each keystroke typed into the combo's edit
    // field.
    connect(Fac_Box, &QComboBox::activated, this, [this] { CalcSwitchingClickRate(); });
    return page;
}

// The host updates tab visibility and duration captions first. "Manually" (1) seeds the rate with
// 5, and "Counting" (2) recomputes it. The page is then validated into m_tmp, and the result is
// ignored.
void SettingsPages::optN_Click(int index) {
    m_host.UpdateTabVisibility();
    ApplyClickRateControls(index);
    if (index == 1) txtClickRate->setText(QStringLiteral("5"));
    if (index == 2) CalcSwitchingClickRate();
    UpdateTmpClickRateSettings();
}

void SettingsPages::ApplyClickRateControls(int32_t nType) {
    const ClickRateControls c = ClickRateControlsFor(nType);
    txtSwitchingOperations->setEnabled(c.switchingOperations);
    Fac_Box->setEnabled(c.switchingOperations);
    txtClickRate->setEnabled(c.clickRate);
    lblClickRateUnit->setEnabled(c.unit);
    Shape1->SetColor(ColorFromBgr(c.drawingColor));
}

// The duration comes from g_MeasSettings, the published copy, not from the working copy m_tmp.
void SettingsPages::CalcSwitchingClickRate() {
    txtClickRate->setText(tarvex::CalcSwitchingClickRate(
        txtSwitchingOperations->text(), Fac_Box->currentText(), m_state.g_MeasSettings.GetMeasDuration_s()));
}

void SettingsPages::TakeManualClickRate(const QString& rate) {
    // As if the user chose "Manually" (its handler sets the page up), then the rate.
    optN[1]->click();
    txtClickRate->setText(rate);
}

bool SettingsPages::UpdateTmpClickRateSettings() {
    if (m_validating) return false;
    m_validating = true;
    ClickRatePageFields f;
    f.nType = SelectedNType();
    f.switchingOperations = txtSwitchingOperations->text();
    f.factor = Fac_Box->currentText();
    f.clickRate = txtClickRate->text();
    // The clicks-end choice lives on the Meas. page but is validated together with the click rate.
    f.clicksEnd = cboClicksEnd->currentIndex();
    const PanelOutcome out = tarvex::UpdateTmpClickRateSettings(f, m_tmp, m_messages);
    Apply(out);
    m_validating = false;
    return out.ok;
}

int32_t SettingsPages::SelectedNType() const {
    // If no option is checked, CheckedIndex gives -1, which becomes 0 ("Measuring Clicks").
    return std::max(0, CheckedIndex(optN));
}

}  // namespace tarvex::ui
