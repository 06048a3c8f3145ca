/*
 * Checks the main window's settings pages as plain functions. Each UpdateTmp function reads the
 * page's field texts and checks them with the shared entry rules, stopping at the first refusal.
 * On a refusal it returns the field to focus and the texts to reset; once all checks pass it
 * writes the values into the working cMeasSettings. Messages go out through IMessages, and the
 * receiver is reached only through IReceiverAttenuation. The remaining helpers derive captions,
 * help texts, enable states and the switching click rate from values the window passes in.
 */
#include "settings/SettingsPanels.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "settings/EntryRules.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

const QString kError = QStringLiteral("Error");

// The check of one entry, with the ranges and messages tarvex-cli uses too
// (settings/EntryRules.h); a non-numeric entry is refused. True when refused.
bool Refused(IMessages& messages, SettingEntry entry, const std::optional<double>& v) {
    // A missing number reaches RefuseEntry as NaN. The message box appears only when RefuseEntry
    // returns a refusal text.
    const std::optional<QString> refusal = RefuseEntry(entry, v ? *v : NAN);
    if (refusal) messages.MsgBox(*refusal, kMsgExclamation, kError);
    return refusal.has_value();
}

}  // namespace

std::optional<double> ReadEntry(const QString& text) {
    return ToDoubleStrict(text);
}

int32_t ReadCount(const QString& text) {
    // Negatives become 0 after rounding half to even: "2.5" gives 2, "3.5" gives 4, "-3" gives 0.
    const int32_t v = ToInt32HalfEven(ParseDecimal(text));
    return v < 0 ? 0 : v;
}

QString TwoDecimals(double value) {
    return FormatFixed(value, 2);
}

QString PlainNumber(double value) {
    return FormatShortest(value);
}

QString TwoDigits(int32_t value) {
    // The sign is handled apart so only the digits are padded: 7 gives "07", -5 gives "-05", 123
    // gives "123". The 64-bit cast keeps abs of the smallest int32 from overflowing.
    const QString digits =
        QString::number(std::abs(static_cast<int64_t>(value))).rightJustified(2, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// ---- Meas. Settings ----

PanelOutcome UpdateTmpMeasSettings(const MeasPageFields& f, cMeasSettings& tmp, IMessages& messages) {
    PanelOutcome out;
    const int32_t hi = DurationPart(f.hours), mi = DurationPart(f.minutes), si = DurationPart(f.seconds);
    if (!DurationValid(hi, mi, si)) {
        messages.MsgBox(QString::fromLatin1(kDurationRefusal), kMsgOkOnly,
                        QString::fromLatin1(kDurationRefusalTitle));
        // This reset of the duration is the only write to the working copy on any refusal in this
        // function.
        tmp.Duration_h = 4;
        tmp.Duration_m = 0;
        tmp.Duration_s = 0;
        out.ok = false;
        // The first field that is wrong on its own, else the hours.
        out.focus = (mi < 0 || mi > 59)   ? PanelField::Minutes
                    : (si < 0 || si > 59) ? PanelField::Seconds
                                          : PanelField::Hours;
        return out;
    }
    const auto clicks = ReadEntry(f.numberOfClicks);
    // The click count is checked before the correction. On a refusal only the click field is
    // reset, to "40".
    if (Refused(messages, SettingEntry::NumberOfClicks, clicks)) {
        out.ok = false;
        out.focus = PanelField::NumberOfClicks;
        out.texts.emplace_back(PanelField::NumberOfClicks, QStringLiteral("40"));
        return out;
    }
    // A refused correction keeps its text: a start from the field is refused
    // too, instead of measuring with a value the user did not see.
    const auto correction = ReadEntry(f.correction);
    if (Refused(messages, SettingEntry::Correction, correction)) {
        out.ok = false;
        out.focus = PanelField::Correction;
        return out;
    }
    // All checks have passed; from here on the values are written.
    tmp.TestDurationType = f.byTime;
    tmp.Duration_h = hi;
    tmp.Duration_m = mi;
    tmp.Duration_s = si;
    // The duration as the fields show it once taken: minutes "5" become "05".
    out.texts.emplace_back(PanelField::Hours, QString::number(hi));
    out.texts.emplace_back(PanelField::Minutes, TwoDigits(mi));
    out.texts.emplace_back(PanelField::Seconds, TwoDigits(si));
    // A fractional click count is rounded half to even: 40.5 gives 40.
    tmp.TestDurationNoClicks = ToInt32HalfEven(*clicks);
    tmp.Correction = *correction;
    tmp.blnAttenuation = f.manualAttenuation;
    // The attenuation text is not checked; it is stored as the manual value in automatic mode too.
    tmp.SetAttenuation(ParseDecimal(f.attenuation));
    // In automatic mode Attenuation() asks the receiver, so the field shows what the receiver
    // reports.
    out.texts.emplace_back(PanelField::Attenuation, PlainNumber(tmp.Attenuation()));
    tmp.m_ClicksEnd = f.clicksEnd;
    tmp.Input_ = f.input1 ? 1 : 2;
    return out;
}

AttenuationCheck CheckAttenuationEntry(const QString& entry, bool session, IReceiverAttenuation& receiver) {
    AttenuationCheck out;
    out.text = entry;
    // No receiver to ask: the entry stands as typed.
    if (!session) return out;
    const double typed = ParseDecimal(entry);
    // An exact comparison: typed 10.5 read back as 10 is refused and the field shows "10".
    const double back = receiver.SetReceiverAttenuation(typed);
    if (back != typed) {
        out.accepted = false;
        out.text = PlainNumber(back);
    }
    return out;
}

// ---- Channel Settings ----

PanelOutcome UpdateTmpChannelSettings(const ChannelPageFields& f, int32_t channel, cMeasSettings& tmp,
                                      IMessages& messages, FrequencyEntry frequencyEntry) {
    PanelOutcome out;
    // A channel outside 1..count returns an ok outcome and changes nothing, so
    // GetChannelMeasSetting never throws here.
    if (channel < 1 || channel > tmp.ChannelCount()) return out;
    auto& ch = tmp.GetChannelMeasSetting(channel);
    // A refused frequency is never stored: the channel keeps the last valid one.
    const auto frequency = ReadEntry(f.frequency);
    // Valid means the text converts and RefuseEntry returns no refusal text for it.
    const bool frequencyValid = frequency && !RefuseEntry(SettingEntry::Frequency, *frequency);
    if (frequencyValid) ch.SetFrequency_kHz(*frequency);
    ch.blnActive = f.active;
    // While the frequency is being typed, an invalid one is not reported and the later checks
    // still run.
    if (!frequencyValid && frequencyEntry == FrequencyEntry::Finished) {
        Refused(messages, SettingEntry::Frequency, frequency);
        out.ok = false;
        out.focus = PanelField::Frequency;
        return out;
    }

    const auto limit = ReadEntry(f.limit);
    if (Refused(messages, SettingEntry::Limit, limit)) {
        out.ok = false;
        out.focus = PanelField::Limit;
        // The limit field is reset to the channel's stored limit, not to a fixed value.
        out.texts.emplace_back(PanelField::Limit, PlainNumber(ch.Limit_dBuV));
        return out;
    }
    const auto margin = ReadEntry(f.pkMargin);
    if (Refused(messages, SettingEntry::PkMargin, margin)) {
        out.ok = false;
        out.focus = PanelField::PkMargin;
        out.texts.emplace_back(PanelField::PkMargin, QStringLiteral("0"));
        return out;
    }
    const auto correction = ReadEntry(f.channelCorrection);
    if (Refused(messages, SettingEntry::ChannelCorrection, correction)) {
        out.ok = false;
        out.focus = PanelField::ChannelCorrection;
        out.texts.emplace_back(PanelField::ChannelCorrection, QStringLiteral("0"));
        return out;
    }
    // Interpretation2 is not checked, and it is written only after every check passed.
    tmp.m_lngInterpretation2 = ReadCount(f.interpretation2);
    ch.Limit_dBuV = *limit;
    ch.dblPkMargin = *margin;
    ch.dblChannelCorrection = *correction;
    return out;
}

QString ChannelTabCaption(int32_t channel) {
    return QStringLiteral("    Channel ") + QString::number(channel) + QStringLiteral("   ");
}

bool InterpretationEntryVisible(double frequency_kHz, int32_t interpretation, bool fourChannel) {
    // The comparison is strict, so 500 kHz itself hides the entry.
    return frequency_kHz > 500 && interpretation == 2 && !fourChannel;
}

QString PercentRowCaption(double frequency_kHz, int32_t interpretation, bool fourChannel) {
    // Interpretation 2 in four-channel mode gets no caption at all.
    if (fourChannel && interpretation == 2) return QString();
    if (InterpretationEntryVisible(frequency_kHz, interpretation, fourChannel))
        return QStringLiteral("Max. number of Clicks > Lq");
    return QStringLiteral("Clicks > Lq [%]");
}

// ---- Click Rate Settings ----

PanelOutcome UpdateTmpClickRateSettings(const ClickRatePageFields& f, cMeasSettings& tmp,
                                        IMessages& messages) {
    PanelOutcome out;
    // This is taken and rewritten even when the click rate is refused afterwards.
    tmp.lngSwitchingOperations = ReadCount(f.switchingOperations);
    out.texts.emplace_back(PanelField::SwitchingOperations, QString::number(tmp.lngSwitchingOperations));
    const auto rate = ReadEntry(f.clickRate);
    // With N type 0 ("Measuring") the click rate is not checked at all.
    if ((f.nType == 1 || f.nType == 2) && Refused(messages, SettingEntry::ClickRate, rate)) {
        out.ok = false;
        out.focus = PanelField::ClickRate;
        out.texts.emplace_back(PanelField::ClickRate, QStringLiteral("5"));
        return out;
    }
    // The N type and factor are written only once the click rate passed its check.
    tmp.N_Type = f.nType;
    tmp.FactorF = ParseDecimal(f.factor);
    // With "Measuring Clicks" the field is not checked; what it holds is kept.
    tmp.SetdblUserDefinedClickRate(ParseDecimal(f.clickRate));
    tmp.m_ClicksEnd = f.clicksEnd;
    return out;
}

QString CalcSwitchingClickRate(const QString& switchingOperations, const QString& factor,
                               int32_t duration_s) {
    double n = 1;
    if (duration_s != 0) {
        // For example, factor "0.5", 40 operations and 120 s give 0.5 × 40 / 2 = 10, shown as
        // "10.00". A duration of 0 gives "1.00".
        n = ParseDecimal(factor) * ReadCount(switchingOperations) / (duration_s / 60.0);
    }
    return TwoDecimals(n);
}

ClickRateControls ClickRateControlsFor(int32_t nType) {
    // Type 0 and any other value keep the struct defaults: everything disabled and a grey drawing.
    ClickRateControls c;
    switch (nType) {
        case 1:
            c.clickRate = true;
            c.unit = true;
            break;
        case 2:
            c.switchingOperations = true;
            c.unit = true;
            // Switching operations draw the connecting lines in black.
            c.drawingColor = 0x000000;
            break;
        default:
            break;
    }
    return c;
}

int32_t FactorItemFor(double factorF) {
    const int32_t count = static_cast<int32_t>(std::size(kFactorItems));
    for (int32_t i = 0; i < count; ++i) {
        // Exact double comparison: a stored 0.75 matches no item and gets the last one, "1".
        if (ParseDecimal(QString::fromLatin1(kFactorItems[i])) == factorF) return i;
    }
    return count - 1;
}

// ---- help texts ----

DurationHelp UpdateDurationHelp(bool byTime, const QString& numberOfClicks, bool fourChannel,
                                int32_t clicksEnd) {
    DurationHelp help;
    // Ending by time leaves both help texts empty.
    if (byTime) return help;
    // The count is normalised for display: "40.0" shows as "40".
    const QString n = PlainNumber(ParseDecimal(numberOfClicks));
    const QString stops = QStringLiteral("Measurement stops after detecting ") + n;
    if (!fourChannel) {
        help.ms = stops + QStringLiteral(" clicks.");
    } else if (clicksEnd == 1) {
        help.ms = stops + QStringLiteral(" clicks at 150kHz OR 500kHz.");
        help.cispr = QStringLiteral("CISPR 14-1 Ed. 6 (2016), Ed. 7 (2020)");
    } else {
        help.ms = stops + QStringLiteral(" clicks at 150kHz AND 500kHz.");
        help.cispr = QStringLiteral("CISPR 14-1 Ed. 5 (2005)");
    }
    return help;
}

// ---- LISN ----

LisnControls LisnControlsFor(int32_t lisnType, int32_t phaseIndex) {
    LisnControls c;
    // The filter is offered only for type 1, the phase frame for any LISN that is on, and L2/L3
    // only for types 2 and 3.
    c.filter = lisnType == 1;
    c.phase = lisnType != 0;
    c.l2l3 = lisnType == 2 || lisnType == 3;
    c.phaseIndex = phaseIndex;
    // For example, type 1 with phase 3 (L3) falls back to 0 (N); with the LISN off the index is
    // kept as given.
    if (lisnType != 0 && !c.l2l3 && (phaseIndex == 2 || phaseIndex == 3)) c.phaseIndex = 0;
    return c;
}

}  // namespace tarvex
