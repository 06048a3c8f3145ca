#include "settings/ui/SettingsPages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Numbers.h"
#include "base/ui/UiHelpers.h"
#include "settings/ui/ConnectorDrawing.h"
#include "settings/ui/LimitTableDialog.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

QRadioButton* Option(const QString& caption, const QString& name, QButtonGroup* group, int id,
                     QWidget* parent) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    group->addButton(b, id);
    return b;
}

template <size_t N>
int CheckedIndex(const std::array<QRadioButton*, N>& options) {
    for (size_t i = 0; i < N; ++i) {
        if (options[i]->isChecked()) return static_cast<int>(i);
    }
    return -1;
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

// A page: its content in a column at the top left, the rest of the tab free.
QWidget* PageFrame(QWidget* parent, const char* name) {
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

// The tab order follows the visual order.
void TabChain(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// A locked field looks it: the window's colour behind its text.
void ShowAsLocked(QLineEdit* e, bool locked) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(locked ? QPalette::Window : QPalette::Base));
    e->setPalette(p);
}

QVBoxLayout* ContentColumn(QWidget* page) {
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(14, 12, 14, 12);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    outer->addLayout(column);
    outer->addStretch(1);
    return column;
}

}  // namespace

SettingsPages::SettingsPages(cProgramState& state, cMeasSettings& tmp, IMessages& messages,
                             IPanelReceiver& receiver, IPanelHost& host, QWidget* pageParent)
    : QObject(pageParent),
      m_state(state),
      m_tmp(tmp),
      m_messages(messages),
      m_receiver(receiver),
      m_host(host) {
    m_pages[kClickRatePage] = BuildClickRatePage();
    m_pages[kMeasPage] = BuildMeasPage();
    m_pages[kChannelPage] = BuildChannelPage();
    m_pages[kLisnPage] = BuildLisnPage();
    for (QWidget* page : m_pages)
        page->setParent(pageParent);
}

QLineEdit* SettingsPages::Field(const char* name, int chars, int page) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setProperty("page", page);
    const int digit = e->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    e->setFixedWidth(digit * chars + 18);
    e->setAlignment(Qt::AlignRight);
    e->installEventFilter(this);
    return e;
}

// ---- building the pages ----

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
    grid->addWidget(Shape1, 0, 2, 4, 1);
    grid->addWidget(lblClickRateUnit, 3, 2);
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
            return false;
        }

    private:
        SettingsPages* m_pages;
    };
    Shape1->installEventFilter(new AnchorWatch(this, Shape1));

    connect(optNGroup, &QButtonGroup::idClicked, this, [this](int id) { optN_Click(id); });
    connect(txtSwitchingOperations, &QLineEdit::textEdited, this, [this] { CalcSwitchingClickRate(); });
    connect(Fac_Box, &QComboBox::activated, this, [this] { CalcSwitchingClickRate(); });
    return page;
}

QWidget* SettingsPages::BuildMeasPage() {
    QWidget* page = PageFrame(nullptr, "fraMain_0");
    auto* durationBox = new QGroupBox(QStringLiteral("Test Duration:"), page);
    optDurationGroup = new QButtonGroup(this);
    optDuration[0] =
        Option(QStringLiteral("Time"), QStringLiteral("optDuration_0"), optDurationGroup, 0, durationBox);
    optDuration[1] =
        Option(QStringLiteral("Clicks"), QStringLiteral("optDuration_1"), optDurationGroup, 1, durationBox);
    txtHours = Field("txtHours", 1, kMeasPage);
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
    connect(txtNumberOfClicks, &QLineEdit::textEdited, this, [this] { UpdateDurationHelp(); });
    connect(cboClicksEnd, &QComboBox::activated, this, [this] { UpdateDurationHelp(); });
    connect(chkAtt, &QCheckBox::clicked, this, [this] { chkAtt_Click(); });
    return page;
}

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
    TabChain({tabChannels, txtFrequency, txtL, btnInputsWindowLimit, txtLimitMarginPK, txtChannelCorrection,
              txtInterpretation2});

    connect(tabChannels, &QTabBar::currentChanged, this, [this](int index) { tabChannels_Click(index); });
    connect(btnInputsWindowLimit, &QPushButton::clicked, this, [this] { btnInputsWindowLimit_Click(); });
    connect(txtFrequency, &QLineEdit::textEdited, this, [this] { txtFrequency_Change(); });
    return page;
}

QWidget* SettingsPages::BuildLisnPage() {
    QWidget* page = PageFrame(nullptr, "fraMain_3");
    fraLisnType = new QGroupBox(QStringLiteral("LISN Type"), page);
    fraLisnType->setObjectName(QStringLiteral("fraLisnType"));
    optLisnTypeGroup = new QButtonGroup(this);
    const char* types[] = {"Off", "Pelor", "Tessin", "Varuk / Omdal", "Grint"};
    auto* t = new QVBoxLayout(fraLisnType);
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

// ---- window start ----

void SettingsPages::SetUpForChannelMode() {
    cboClicksEnd->clear();
    cboClicksEnd->addItem(QStringLiteral("at 150kHz AND 500kHz"));
    cboClicksEnd->addItem(QStringLiteral("at 150kHz OR 500kHz"));
    const bool four = m_tmp.MCM;
    const QSignalBlocker block(tabChannels);
    while (tabChannels->count() > 0)
        tabChannels->removeTab(0);
    for (int32_t n = 1; n <= std::max<int32_t>(1, m_tmp.ChannelCount()); ++n)
        tabChannels->addTab(ChannelTabCaption(n));
    tabChannels->setCurrentIndex(0);
    m_channelTab = 0;
    // The four channel frequencies are fixed; a single channel's is typed.
    txtFrequency->setReadOnly(four);
    ShowAsLocked(txtFrequency, four);
    for (QLineEdit* e : {txtHours2, txtMinutes2, txtSeconds2})
        ShowAsLocked(e, true);
    if (!four) cboClicksEnd->setVisible(false);
}

// ---- refreshing from the working copy ----

void SettingsPages::UpdateTabChannels() {
    const bool was = m_updating;
    m_updating = true;
    for (int i = 0; i < tabChannels->count(); ++i)
        tabChannels->setTabText(i, ChannelTabCaption(i + 1));
    const int32_t channel = SelectedChannelTab();
    if (channel >= 1 && channel <= m_tmp.ChannelCount()) {
        const auto& ch = m_tmp.GetChannelMeasSetting(channel);
        txtFrequency->setText(PlainNumber(ch.Frequency_kHz()));
        UpdateInterpretationDisplay(ch.Frequency_kHz());
        chkActive->setChecked(ch.blnActive);
        txtL->setText(PlainNumber(ch.Limit_dBuV));
        txtLimitMarginPK->setText(TwoDecimals(ch.dblPkMargin));
        txtChannelCorrection->setText(TwoDecimals(ch.dblChannelCorrection));
        ColourChannelFrame(ch.blnActive ? ch.Color() : ch.ColorDark());
    }

    const int32_t nType = std::clamp<int32_t>(m_tmp.N_Type, 0, 2);
    optN[static_cast<size_t>(nType)]->setChecked(true);
    // The option's handler, as far as it only sets what is enabled: the
    // stored values below must survive a refresh.
    m_host.UpdateTabVisibility();
    ApplyClickRateControls(nType);
    Fac_Box->setCurrentIndex(FactorItemFor(m_tmp.FactorF));
    // Shown whatever N_Type is, so leaving the page never stores an empty field.
    txtSwitchingOperations->setText(QString::number(m_tmp.lngSwitchingOperations));
    txtHours2->setText(QString::number(m_tmp.Duration_h));
    txtMinutes2->setText(TwoDigits(m_tmp.Duration_m));
    txtSeconds2->setText(TwoDigits(m_tmp.Duration_s));
    txtClickRate->setText(TwoDecimals(m_tmp.dblUserDefinedClickRate()));

    txtSeconds->setText(TwoDigits(m_tmp.Duration_s));
    txtMinutes->setText(TwoDigits(m_tmp.Duration_m));
    txtHours->setText(QString::number(m_tmp.Duration_h));
    txtNumberOfClicks->setText(QString::number(m_tmp.TestDurationNoClicks));
    optDuration[m_tmp.TestDurationType ? 0 : 1]->setChecked(true);
    ApplyDurationControls();
    UpdateDurationHelp();
    chkAtt->setChecked(m_tmp.blnAttenuation);
    ApplyAttenuationControls();
    txtAtt->setText(PlainNumber(m_tmp.Attenuation()));
    txtCorrection->setText(TwoDecimals(m_tmp.Correction));

    m_host.ShowMeasTime(m_tmp.ExactMeasTime_us());
    optInput[m_tmp.Input_ == 1 ? 0 : 1]->setChecked(true);
    m_host.UpdateChannelLabels();
    m_updating = was;
}

void SettingsPages::ColourChannelFrame(uint32_t color) {
    const QColor c = ColorFromBgr(color);
    fraChannelSettings->setStyleSheet(
        QStringLiteral("QFrame#fraChannelSettings { border: 2px solid %1; border-radius: 3px; }")
            .arg(c.name()));
    SetTextColor(chkActive, c);
}

void SettingsPages::UpdateInterpretationDisplay(double frequency_kHz) {
    const bool four = m_tmp.MCM;
    const bool visible = InterpretationEntryVisible(frequency_kHz, m_tmp.m_Interpretation, four);
    lblInterpretation2->setVisible(visible);
    txtInterpretation2->setVisible(visible);
    txtInterpretation2->setText(visible ? QString::number(m_tmp.m_lngInterpretation2) : QStringLiteral("0"));
    m_host.ShowInterpretationResults(four && m_tmp.m_Interpretation == 2,
                                     PercentRowCaption(frequency_kHz, m_tmp.m_Interpretation, four));
}

void SettingsPages::UpdateDurationCaption() {
    if (SelectedNType() == 2) {
        optDuration[1]->setText(QStringLiteral("Switching Cycles"));
    } else {
        optDuration[1]->setText(QStringLiteral("Clicks"));
        if (m_tmp.MCM) cboClicksEnd->setVisible(true);
    }
}

void SettingsPages::UpdateDurationHelp() {
    if (!m_host.WindowVisible()) return;
    const DurationHelp help = tarvex::UpdateDurationHelp(
        optDuration[0]->isChecked(), txtNumberOfClicks->text(), m_tmp.MCM, cboClicksEnd->currentIndex());
    lblHelpMS->setText(help.ms);
    lblHelpCispr->setText(help.cispr);
}

void SettingsPages::SelectClicksEnd(int32_t clicksEnd) {
    cboClicksEnd->setCurrentIndex(clicksEnd == 0 || clicksEnd == 1 ? clicksEnd : 0);
}

void SettingsPages::ShowLisnSettings() {
    const auto type = static_cast<size_t>(std::clamp<int32_t>(m_tmp.m_eLisnType, 0, 4));
    const auto phase = static_cast<size_t>(std::clamp<int32_t>(m_tmp.m_eLisnPhase, 0, 3));
    optLisnType[type]->setChecked(true);
    optPhase[phase]->setChecked(true);
    optFilter[m_tmp.m_blnLisnFilter ? 1 : 0]->setChecked(true);
    // The LISN option's click handling, as when it is selected anew.
    optLisnType_Click();
}

// ---- handlers ----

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

void SettingsPages::CalcSwitchingClickRate() {
    txtClickRate->setText(tarvex::CalcSwitchingClickRate(
        txtSwitchingOperations->text(), Fac_Box->currentText(), m_state.g_MeasSettings.GetMeasDuration_s()));
}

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
    if (!chkAtt->isChecked()) UpdateTmpMeasSettings();
}

void SettingsPages::ApplyAttenuationControls() {
    txtAtt->setEnabled(chkAtt->isChecked());
    lblAttUnit->setEnabled(chkAtt->isChecked());
}

void SettingsPages::txtAtt_LostFocus() {
    const AttenuationCheck check = CheckAttenuationEntry(txtAtt->text(), m_receiver.HasSession(), m_receiver);
    txtAtt->setText(check.text);
    if (!check.accepted) {
        SetTextColor(txtAtt, Qt::red);
        FocusField(txtAtt);
    }
}

void SettingsPages::tabChannels_Click(int index) {
    if (m_updating || index == m_channelTab) return;
    const int previous = m_channelTab;
    if (!UpdateTmpChannelSettings()) {
        // Refused: the tab of the channel being edited stays selected.
        const QSignalBlocker block(tabChannels);
        tabChannels->setCurrentIndex(previous);
        return;
    }
    m_channelTab = index;
    m_state.g_MeasSettings.CopyFrom(m_tmp);
    UpdateTabChannels();
}

void SettingsPages::btnInputsWindowLimit_Click() {
    if (!UpdateTmpChannelSettings()) return;
    LimitTableDialog::ShowModal(m_tmp, m_channelTab, btnInputsWindowLimit->window());
    const int32_t channel = SelectedChannelTab();
    if (channel >= 1 && channel <= m_tmp.ChannelCount())
        txtL->setText(PlainNumber(m_tmp.GetChannelMeasSetting(channel).Limit_dBuV));
}

void SettingsPages::txtFrequency_Change() {
    if (txtFrequency->isReadOnly()) return;
    UpdateTmpChannelSettings(FrequencyEntry::BeingTyped);
    UpdateInterpretationDisplay(ParseDecimal(txtFrequency->text()));
    m_state.g_MeasSettings.CopyFrom(m_tmp);
    m_host.UpdateChannelLabels();
}

void SettingsPages::optLisnType_Click() {
    UpdateLisnControls();
    ApplyLisnSettings();
}

void SettingsPages::UpdateLisnControls() {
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
    if (!m_host.WindowVisible()) return;
    // The buttons' choice goes to the receiver now; the working copy takes
    // it when the page is left.
    cMeasSettings chosen;
    chosen.m_eLisnType = std::max(0, CheckedIndex(optLisnType));
    chosen.m_eLisnPhase = std::max(0, CheckedIndex(optPhase));
    chosen.m_blnLisnFilter = optFilter[1]->isChecked();
    m_receiver.SendLisnSettings(chosen);
}

// ---- validation ----

bool SettingsPages::UpdateTmpMeasSettings() {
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
    f.input1 = optInput[0]->isChecked();
    const PanelOutcome out = tarvex::UpdateTmpMeasSettings(f, m_tmp, m_messages);
    Apply(out);
    m_validating = false;
    return out.ok;
}

bool SettingsPages::UpdateTmpChannelSettings(FrequencyEntry frequencyEntry) {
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
    Apply(out);
    m_validating = false;
    return out.ok;
}

bool SettingsPages::UpdateTmpClickRateSettings() {
    if (m_validating) return false;
    m_validating = true;
    ClickRatePageFields f;
    f.nType = SelectedNType();
    f.switchingOperations = txtSwitchingOperations->text();
    f.factor = Fac_Box->currentText();
    f.clickRate = txtClickRate->text();
    f.clicksEnd = cboClicksEnd->currentIndex();
    const PanelOutcome out = tarvex::UpdateTmpClickRateSettings(f, m_tmp, m_messages);
    Apply(out);
    m_validating = false;
    return out.ok;
}

bool SettingsPages::UpdateTmpLisnSettings() {
    m_tmp.m_eLisnType = std::max(0, CheckedIndex(optLisnType));
    m_tmp.m_eLisnPhase = std::max(0, CheckedIndex(optPhase));
    m_tmp.m_blnLisnFilter = optFilter[1]->isChecked();
    return true;
}

bool SettingsPages::ValidatePage(int page) {
    switch (page) {
        case kClickRatePage:
            return UpdateTmpClickRateSettings();
        case kMeasPage:
            return UpdateTmpMeasSettings();
        case kChannelPage:
            return UpdateTmpChannelSettings();
        case kLisnPage:
            return UpdateTmpLisnSettings();
        default:
            return true;
    }
}

bool SettingsPages::UpdateTmpMeassettingsAll() {
    return UpdateTmpLisnSettings() && UpdateTmpMeasSettings() && UpdateTmpChannelSettings() &&
           UpdateTmpClickRateSettings();
}

StartEntries SettingsPages::TypedStartEntries() const {
    StartEntries e;
    e.frequency = txtFrequency->text();
    e.hours = txtHours->text();
    e.minutes = txtMinutes->text();
    e.seconds = txtSeconds->text();
    e.manualAttenuation = chkAtt->isChecked();
    e.attenuation = txtAtt->text();
    e.correction = txtCorrection->text();
    e.nType = SelectedNType();
    e.factor = Fac_Box->currentText();
    return e;
}

int32_t SettingsPages::SelectedChannelTab() const {
    return tabChannels->currentIndex() + 1;
}

int32_t SettingsPages::SelectedNType() const {
    return std::max(0, CheckedIndex(optN));
}

// ---- field plumbing ----

QLineEdit* SettingsPages::FieldOf(PanelField field) const {
    switch (field) {
        case PanelField::Hours:
            return txtHours;
        case PanelField::Minutes:
            return txtMinutes;
        case PanelField::Seconds:
            return txtSeconds;
        case PanelField::NumberOfClicks:
            return txtNumberOfClicks;
        case PanelField::Attenuation:
            return txtAtt;
        case PanelField::Correction:
            return txtCorrection;
        case PanelField::Frequency:
            return txtFrequency;
        case PanelField::Limit:
            return txtL;
        case PanelField::PkMargin:
            return txtLimitMarginPK;
        case PanelField::ChannelCorrection:
            return txtChannelCorrection;
        case PanelField::Interpretation2:
            return txtInterpretation2;
        case PanelField::SwitchingOperations:
            return txtSwitchingOperations;
        case PanelField::ClickRate:
            return txtClickRate;
        case PanelField::None:
            break;
    }
    return nullptr;
}

void SettingsPages::Apply(const PanelOutcome& outcome) {
    for (const auto& [field, text] : outcome.texts) {
        if (QLineEdit* e = FieldOf(field)) e->setText(text);
    }
    if (!outcome.ok) {
        if (QLineEdit* e = FieldOf(outcome.focus)) FocusField(e);
    }
}

void SettingsPages::FocusField(QLineEdit* field) {
    // After the event that moved the focus away has been handled; the focus
    // changes this causes are not "leaving a field".
    m_refocusing = true;
    QTimer::singleShot(0, this, [this, field = QPointer<QLineEdit>(field)] {
        if (field && field->isVisible() && field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
        m_refocusing = false;
    });
}

int SettingsPages::PageOf(const QWidget* widget) const {
    const QVariant v = widget->property("page");
    return v.isValid() ? v.toInt() : -1;
}

bool SettingsPages::FieldLostFocus(QLineEdit* field) {
    if (m_updating || m_validating || m_refocusing || m_state.MeasurementRunning) return false;
    // Focus leaves with its page: the page check runs instead.
    if (PageOf(field) != m_host.CurrentPage() || !field->isVisible()) return false;
    if (field == txtCorrection || field == txtNumberOfClicks) return UpdateTmpMeasSettings();
    if (field == txtAtt) {
        txtAtt_LostFocus();
        return true;
    }
    if (field == txtL || field == txtLimitMarginPK || field == txtChannelCorrection ||
        (field == txtFrequency && !txtFrequency->isReadOnly()))
        return UpdateTmpChannelSettings();
    if (field == txtSwitchingOperations) return UpdateTmpClickRateSettings();
    return true;
}

bool SettingsPages::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        // A click selects the whole entry (SelAll).
        if (field->hasFocus()) field->selectAll();
        // ... and shows the attenuation in its normal colour again.
        if (field == txtAtt) txtAtt->setPalette(QPalette());
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window (a message box, a menu) taking the focus is not leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) FieldLostFocus(field);
    }
    return false;
}

}  // namespace tarvex::ui
