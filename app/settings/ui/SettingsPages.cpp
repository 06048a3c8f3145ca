/*
 * Builds four settings pages (click rate, measurement, channel, LISN) and keeps their fields in
 * step with the working copy m_tmp. UpdateTabChannels writes m_tmp into the controls, and the
 * UpdateTmp*Settings checks write the fields back, page by page. Every field made by Field carries
 * its page number and passes through eventFilter, so leaving a field on the current page runs the
 * check for that field. Apply writes a PanelOutcome back to the fields, and a failed check
 * refocuses the named field on the next event loop turn. m_updating, m_validating and m_refocusing
 * stop these checks while the code itself moves values or focus.
 */
#include "settings/ui/SettingsPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

#include "base/Numbers.h"
#include "base/ui/UiHelpers.h"
#include "state/ProgramState.h"

namespace tarvex::ui {

namespace {

// A locked field looks it: the window's colour behind its text.
void ShowAsLocked(QLineEdit* e, bool locked) {
    // The colour comes from the application palette, not the field's, so unlocking gives back the
    // normal base colour.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(locked ? QPalette::Window : QPalette::Base));
    e->setPalette(p);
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
    // Each page is built here, then all four are reparented to pageParent.
    m_pages[kClickRatePage] = BuildClickRatePage();
    m_pages[kMeasPage] = BuildMeasPage();
    m_pages[kChannelPage] = BuildChannelPage();
    m_pages[kLisnPage] = BuildLisnPage();
    for (QWidget* page : m_pages)
        page->setParent(pageParent);
}

// Width is one digit's advance times chars plus 18 px; with a 7 px digit and chars 5 that is 53
// px. The "page" property is read by PageOf, and the event filter lets eventFilter see the field's
// clicks and focus loss.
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

// ---- window start ----

void SettingsPages::SetUpForChannelMode() {
    // The combo is cleared first, so calling this again does not duplicate its items.
    cboClicksEnd->clear();
    cboClicksEnd->addItem(QStringLiteral("at 150kHz AND 500kHz"));
    cboClicksEnd->addItem(QStringLiteral("at 150kHz OR 500kHz"));
    const bool four = m_tmp.MCM;
    // Tab bar signals are blocked while the tabs are rebuilt, so removing and adding tabs fires no
    // tab-change handling.
    const QSignalBlocker block(tabChannels);
    while (tabChannels->count() > 0)
        tabChannels->removeTab(0);
    // There is always at least one tab, even when ChannelCount is 0 or negative. Captions are
    // numbered from 1.
    for (int32_t n = 1; n <= std::max<int32_t>(1, m_tmp.ChannelCount()); ++n)
        tabChannels->addTab(ChannelTabCaption(n));
    tabChannels->setCurrentIndex(0);
    m_channelTab = 0;
    // The four channel frequencies are fixed; a single channel's is typed.
    txtFrequency->setReadOnly(four);
    ShowAsLocked(txtFrequency, four);
    // The second set of duration fields always looks locked.
    for (QLineEdit* e : {txtHours2, txtMinutes2, txtSeconds2})
        ShowAsLocked(e, true);
    // In four-channel mode the combo's visibility is left as it is.
    if (!four) cboClicksEnd->setVisible(false);
}

// ---- refreshing from the working copy ----

void SettingsPages::UpdateTabChannels() {
    // The previous flag is saved and restored, so a nested call does not clear it early. While it
    // is set, FieldLostFocus runs no checks.
    const bool was = m_updating;
    m_updating = true;
    for (int i = 0; i < tabChannels->count(); ++i)
        tabChannels->setTabText(i, ChannelTabCaption(i + 1));
    const int32_t channel = SelectedChannelTab();
    // The channel fields are filled only when the selected tab maps to an existing channel
    // (1-based); otherwise they keep their old texts.
    if (channel >= 1 && channel <= m_tmp.ChannelCount()) {
        const auto& ch = m_tmp.GetChannelMeasSetting(channel);
        txtFrequency->setText(PlainNumber(ch.Frequency_kHz()));
        UpdateInterpretationDisplay(ch.Frequency_kHz());
        chkActive->setChecked(ch.blnActive);
        txtL->setText(PlainNumber(ch.Limit_dBuV));
        txtLimitMarginPK->setText(TwoDecimals(ch.dblPkMargin));
        txtChannelCorrection->setText(TwoDecimals(ch.dblChannelCorrection));
        // The frame takes the channel's colour when the channel is active, and its dark colour
        // otherwise.
        ColourChannelFrame(ch.blnActive ? ch.Color() : ch.ColorDark());
    }

    // N_Type is clamped so it can index optN; for example, 5 selects optN[2].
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
    // A nonzero TestDurationType checks optDuration[0]; zero checks optDuration[1].
    optDuration[m_tmp.TestDurationType ? 0 : 1]->setChecked(true);
    ApplyDurationControls();
    UpdateDurationHelp();
    chkAtt->setChecked(m_tmp.blnAttenuation);
    ApplyAttenuationControls();
    txtAtt->setText(PlainNumber(m_tmp.Attenuation()));
    txtCorrection->setText(TwoDecimals(m_tmp.Correction));

    m_host.ShowMeasTime(m_tmp.ExactMeasTime_us());
    // Input_ equal to 1 selects optInput[0]; any other value selects optInput[1].
    optInput[m_tmp.Input_ == 1 ? 0 : 1]->setChecked(true);
    m_host.UpdateChannelLabels();
    m_updating = was;
}

// ---- validation ----

bool SettingsPages::ValidatePage(int page) {
    // Pages not listed here always pass.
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
    // The pages are checked in the order LISN, measurement, channel, click rate; the first failing
    // page stops the rest.
    return UpdateTmpLisnSettings() && UpdateTmpMeasSettings() && UpdateTmpChannelSettings() &&
           UpdateTmpClickRateSettings();
}

StartEntries SettingsPages::TypedStartEntries() const {
    // The entries are the fields' raw texts, not parsed values.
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
    // PanelField::None maps to no field, and Apply then skips it.
    return nullptr;
}

void SettingsPages::Apply(const PanelOutcome& outcome) {
    // The texts are written even when the check failed; only a failure moves the focus.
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
    // QPointer skips a field destroyed before the timer fires. Hidden or disabled fields are not
    // focused. The flag is cleared in every case.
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
    // A widget without a "page" property gives -1, which never equals the current page.
    return v.isValid() ? v.toInt() : -1;
}

bool SettingsPages::FieldLostFocus(QLineEdit* field) {
    // Nothing is checked while the code is filling, validating or refocusing, or while a
    // measurement runs.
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
    // Objects other than line edits pass through untouched.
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
    // The event is never consumed, so the field's own handling still runs.
    return false;
}

}  // namespace tarvex::ui
