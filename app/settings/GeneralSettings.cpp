/*
 * Holds the logic of the general settings dialog. GeneralSettingsFor builds the dialog's choices
 * and enable states from the program's settings. ApplyRepetitiveIgnitersClick updates those states
 * when the box is clicked. ApplyGeneralSettings writes every choice to the store under one section
 * and into both settings objects. Some steps compare a new value with the stored one before
 * overwriting it, so their order matters.
 */
#include "settings/GeneralSettings.h"

#include "base/RegistryStore.h"
#include "base/UserInterface.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

// Section under which every value of this dialog is saved.
const QString kSection = QStringLiteral("MeasSettings");

// Stored flags are the texts "1" and "0".
QString Flag(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

GeneralSettingsChoice GeneralSettingsFor(const cMeasSettings& s) {
    GeneralSettingsChoice c;
    c.oneChannel = s.m_ForceFFS;
    c.liveAnalysis = !s.m_NoLiveAnalysis;
    c.repetitiveIgniters = s.m_blnRepetitiveIgniters;
    // When repetitive igniters is set, live analysis opens cleared and greyed out, whatever
    // m_NoLiveAnalysis holds.
    if (c.repetitiveIgniters) {
        c.liveAnalysis = false;
        c.liveAnalysisEnabled = false;
        // A click on the box disables the editions; opening with it set does not.
    }
    c.denanLaw = s.m_blnDenanLaw;
    c.fdType = s.m_FDType;
    c.channelChoiceEnabled = s.MCM_av;
    // Without MCM_av the dialog always shows one channel and disables the choice, whatever
    // m_ForceFFS says.
    if (!s.MCM_av) c.oneChannel = true;
    return c;
}

void ApplyRepetitiveIgnitersClick(GeneralSettingsChoice& c) {
    // Unticking the box enables live analysis again but leaves its value cleared.
    if (c.repetitiveIgniters) c.liveAnalysis = false;
    c.liveAnalysisEnabled = !c.repetitiveIgniters;
    c.editionsEnabled = !c.repetitiveIgniters;
}

QString EditionHelpText(int32_t fdType) {
    // Index 2 gets the per-channel text; any other index, valid or not, gets the 500 kHz text.
    if (fdType == 2) {
        return QStringLiteral(
                   "The click rate is determined for each channel frequency and used for the calculation of "
                   "Lq.") +
               QStringLiteral("\r\n") +
               QStringLiteral(
                   "The number of clicks > Lq for the Upper Quartile analysis is also determined at each "
                   "channel frequency.");
    }
    return QStringLiteral("The determined click rate at 500 kHz is used for the calculation of Lq and the ") +
           QStringLiteral(
               "resulting number of clicks > Lq is used for the Upper Quartile analysis at 1,4 MHz and 30 "
               "MHz.");
}

void ApplyGeneralSettings(const GeneralSettingsChoice& c, cMeasSettings& s, cMeasSettings& tmp,
                          cRegistryStore& store, IMessages& messages) {
    auto Write = [&store](const char* name, const QString& value) {
        store.SaveProgramSetting(kSection, QString::fromLatin1(name), value);
    };
    const bool one = c.oneChannel;
    // Any index other than 0 or 1 is saved as 2. For example, an index of 5 is stored as edition
    // code 2.
    const int32_t edition = (c.fdType == 0 || c.fdType == 1) ? c.fdType : 2;
    // The channel mode is written, and the restart warning shown, only when the choice is
    // available and differs from the current setting.
    if (s.MCM_av && one != s.m_ForceFFS) {
        Write("Force_FFS", Flag(one));
        messages.MsgBox(QStringLiteral("Please restart Norvik Tarvex to make your changes take effect"),
                        kMsgOkOnly, QStringLiteral("Warning"));
        // The channel count itself follows at the next start.
        s.m_ForceFFS = one;
        tmp.m_ForceFFS = one;
    }
    // This must come before s.m_FDType is overwritten below, or an edition change could never be
    // seen. A change also forces TestDurationType to true in the store and in both objects.
    if (edition != s.m_FDType) {
        Write("TestDurationType", QStringLiteral("1"));
        s.TestDurationType = true;
        tmp.TestDurationType = true;
    }
    Write("FD_Type", QString::number(edition));
    s.m_FDType = edition;
    tmp.m_FDType = edition;

    // The store keeps the inverted flag: live analysis on is written as "0".
    Write("No_Live_Analysis", c.liveAnalysis ? QStringLiteral("0") : QStringLiteral("1"));
    s.m_NoLiveAnalysis = !c.liveAnalysis;
    tmp.m_NoLiveAnalysis = !c.liveAnalysis;

    Write("RepetitiveIgniters", Flag(c.repetitiveIgniters));
    s.m_blnRepetitiveIgniters = c.repetitiveIgniters;
    tmp.m_blnRepetitiveIgniters = c.repetitiveIgniters;

    Write("DenanLaw", Flag(c.denanLaw));
    s.m_blnDenanLaw = c.denanLaw;
    tmp.m_blnDenanLaw = c.denanLaw;
    // Only the working copy: the program's settings follow with its next copy.
    if (tmp.ChannelCount() > 1)
        tmp.GetChannelMeasSetting(2).SetFrequency_kHz(DefaultChannel(2, c.denanLaw).frequency_kHz);

    // The interpretation is derived from the edition just stored, so it always follows the saved
    // edition.
    const int32_t interpretation = cMeasSettings::InterpretationOf(edition);
    Write("Interpretation", QString::number(interpretation));
    s.m_Interpretation = interpretation;
    tmp.m_Interpretation = interpretation;
}

}  // namespace tarvex
