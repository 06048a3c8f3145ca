/*
 * Checks setting values and typed entries against fixed ranges and turns each refusal into message
 * text. RangeOf gives the inclusive bounds and message for an entry, and RefuseEntry applies them.
 * RefuseSettings runs RefuseEntry over a whole cMeasSettings. CheckStartEntries checks the raw
 * texts of a run start in a fixed order and returns the first refusal, with a message box title
 * and style. TypedEntriesOf turns settings back into those texts, so the result can go through
 * CheckStartEntries.
 */
#include "settings/EntryRules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "base/MsgStyle.h"
#include "base/Numbers.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

// Both bounds are inclusive; message is the full refusal, a description and the valid range joined
// by CR LF.
struct Range {
    double low, high;
    const char* message;
};

Range RangeOf(SettingEntry entry) {
    switch (entry) {
        case SettingEntry::Limit:
            return {0, 200, "Invalid value for limit!\r\nValid values: 0 - 200"};
        case SettingEntry::PkMargin:
            return {-100, 100, "Invalid value for Margin of PK Detector!\r\nValid values: -100 - +100"};
        case SettingEntry::ChannelCorrection:
            return {0, 100, "Invalid value for Channel Correction!\r\nValid values: 0 - 100"};
        case SettingEntry::ClickRate:
            return {0, 1000, "Invalid value for click rate!\r\nValid values: 0 - 1000"};
        case SettingEntry::NumberOfClicks:
            return {1, 1000, "Invalid value for clicks!\r\nValid values: 1 - 1000"};
        case SettingEntry::Frequency:
            // The tuning range of the receivers (9 kHz to 3 GHz); the set-up
            // commands and the start checks know whole kHz only.
            return {9, 3000000, "Invalid value for frequency!\r\nValid values: 9 - 3000000 (whole kHz)"};
        case SettingEntry::Correction:
            // Added to every level: beyond 50 dB either way a trace leaves the
            // 0 - 100 dBuV picture and its verdict means nothing.
            return {-50, 50, "Invalid value for Correction!\r\nValid values: -50 - +50"};
    }
    // Reached only for a value outside the enumerators; then only 0 passes, and the refusal text
    // is empty.
    return {0, 0, ""};
}

// Title of every start refusal that comes from RefuseEntry or RefuseManualClickRate.
const QString kError = QStringLiteral("Error");

// "#...#" as long as the text: one or more digits.
bool AllDigits(const QString& text) {
    if (text.isEmpty()) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Two characters, the first 0 to 7, the second 0 to 5 (and never 76 to 79).
bool AttenuationEntryValid(const QString& text) {
    // The \A and \z anchors make the whole text match, so "05" passes while "5" and "055" fail.
    static const QRegularExpression valid(QStringLiteral("\\A[0-7][0-5]\\z"));
    static const QRegularExpression excluded(QStringLiteral("\\A7[6-9]\\z"));
    return valid.match(text).hasMatch() && !excluded.match(text).hasMatch();
}

bool FactorEntryValid(const QString& text) {
    // The text must match exactly: "0.50", " 1" or "1.0" are refused.
    return text == QLatin1String("1") || text == QLatin1String("0.5") || text == QLatin1String("0.66");
}

// The three fields as the pages take them: a field typed "5" counts as the
// "05" it shows once taken.
bool DurationEntryValid(const QString& hours, const QString& minutes, const QString& seconds) {
    // DurationPart gives -1 for text that is not a number, and DurationValid refuses any negative
    // part, so such a field fails here.
    return DurationValid(DurationPart(hours), DurationPart(minutes), DurationPart(seconds));
}

QString TwoDigitField(int32_t value) {
    // Pads to at least two digits: 5 gives "05", while 123 stays "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

std::optional<QString> RefuseEntry(SettingEntry entry, double value) {
    const Range r = RangeOf(entry);
    // The isfinite test makes NaN fail even though every comparison with NaN is false;
    // CheckStartEntries relies on this for unparsable text. At the bounds: a Limit of 200 passes,
    // 200.5 is refused.
    bool valid = std::isfinite(value) && value >= r.low && value <= r.high;
    // Frequency must also be whole: 150 passes, 150.5 is refused.
    if (entry == SettingEntry::Frequency) valid = valid && value == std::floor(value);
    if (valid) return std::nullopt;
    return QString::fromLatin1(r.message);
}

bool DurationValid(int32_t hours, int32_t minutes, int32_t seconds) {
    // The sum is taken in 64 bits so that huge parts cannot overflow. Worked cases: 4,0,0 gives
    // 14400 and passes; 4,0,1 gives 14401 and fails; 0,0,0 fails because the total is 0.
    const int64_t total = int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds;
    return hours >= 0 && minutes >= 0 && seconds >= 0 && total != 0 && total <= 14400 && minutes <= 59 &&
           seconds <= 59 && hours <= 4;
}

int32_t DurationPart(const QString& text) {
    const std::optional<double> v = ToDoubleStrict(text);
    // Rounded to a whole number by ToInt32HalfEven, so "5" and "05" both give 5.
    return v ? ToInt32HalfEven(*v) : -1;
}

// The text is trimmed first, so " 6 " is accepted. The codes are not in edition order: 5→1, 6→0,
// 7→2, which matches the option indices of GeneralSettingsChoice::fdType.
std::optional<int32_t> EditionCode(const QString& edition) {
    const QString t = edition.trimmed();
    if (t == QLatin1String("5")) return 1;
    if (t == QLatin1String("6")) return 0;
    if (t == QLatin1String("7")) return 2;
    return std::nullopt;
}

std::optional<QString> RefuseManualClickRate(const QString& text) {
    const std::optional<double> rate = ToDoubleStrict(text);
    // A non-number, an infinite value and a negative value all get the range message; only 30 or
    // more gets the shorter prompt. For example, "29.9" is taken and "30" is refused.
    if (!rate || !std::isfinite(*rate) || *rate < 0)
        return QStringLiteral("Invalid value for click rate!\r\nValid values: 0 to below 30");
    if (*rate >= kManualClickRateLimit) return QStringLiteral("Please select a value < 30");
    return std::nullopt;
}

std::optional<QString> RefuseSettings(const cMeasSettings& s) {
    // The order decides which refusal the user sees: the overall correction first, then for each
    // channel its frequency, limit, PK margin and channel correction.
    if (auto refusal = RefuseEntry(SettingEntry::Correction, s.Correction)) return refusal;
    for (int32_t n = 1; n <= s.ChannelCount(); ++n) {
        const cChannelMeasSettings& ch = s.GetChannelMeasSetting(n);
        // The prefix is added only with more than one channel, so a one-channel refusal reads
        // exactly like the page's own.
        const QString prefix = s.ChannelCount() > 1 ? QStringLiteral("Channel %1: ").arg(n) : QString();
        const std::pair<SettingEntry, double> entries[] = {
            {SettingEntry::Frequency, ch.Frequency_kHz()},
            {SettingEntry::Limit, ch.Limit_dBuV},
            {SettingEntry::PkMargin, ch.dblPkMargin},
            {SettingEntry::ChannelCorrection, ch.dblChannelCorrection}};
        for (const auto& [entry, value] : entries) {
            if (auto refusal = RefuseEntry(entry, value)) return prefix + *refusal;
        }
    }
    // Checked before the click rate, so an N_Type outside 0..2 never reaches the rate check.
    if (s.N_Type < 0 || s.N_Type > 2) return QString::fromLatin1(kNTypeRefusal);
    // The click rate is checked only when N is entered or derived, not when it is measured (N_Type
    // 0).
    if (s.N_Type != 0) {
        if (auto refusal = RefuseEntry(SettingEntry::ClickRate, s.dblUserDefinedClickRate())) return refusal;
    }
    return std::nullopt;
}

std::optional<EntryRefusal> CheckStartEntries(const StartEntries& e) {
    // An empty text, "150.0" or " 150" is refused here with a form message before any range check.
    // This also means ParseDecimal below only ever sees plain digits.
    if (!AllDigits(e.frequency)) {
        return EntryRefusal{QStringLiteral("Please enter the frequency in the correct form"),
                            QStringLiteral("Error in frequency declaration"), kMsgOkOnly};
    }
    // A digit-only text can still be out of range: "5" gets the frequency range refusal, titled
    // "Error".
    if (auto refusal = RefuseEntry(SettingEntry::Frequency, ParseDecimal(e.frequency)))
        return EntryRefusal{*refusal, kError, kMsgExclamation};
    // The attenuation text is checked only while manual attenuation is ticked.
    if (e.manualAttenuation && !AttenuationEntryValid(e.attenuation)) {
        return EntryRefusal{
            QStringLiteral(
                "Please enter the level of the HF Attenuation in a correct form (e.g. 20) from 0 to 75"),
            QStringLiteral("Error in HF attenuation declaration"), kMsgOkOnly};
    }
    // Factor f matters only when N comes from switching operations (nType 2).
    if (e.nType == 2 && !FactorEntryValid(e.factor)) {
        return EntryRefusal{QStringLiteral("Please enter factor f in a correct form (e.g. 0.5)"),
                            QStringLiteral("Error in factor f declaration"), kMsgOkOnly};
    }
    // Text that does not parse becomes NaN, which RefuseEntry always refuses, so the user sees the
    // correction's range message.
    if (auto refusal = RefuseEntry(SettingEntry::Correction, ToDoubleStrict(e.correction).value_or(NAN)))
        return EntryRefusal{*refusal, kError, kMsgExclamation};
    // This check runs only when the offer of a manual rate was made, that is, when manualRate
    // holds a value.
    if (e.manualRate) {
        if (auto refusal = RefuseManualClickRate(*e.manualRate))
            return EntryRefusal{*refusal, kError, kMsgExclamation};
    }
    // The duration is checked last, after every other field has passed.
    if (!DurationEntryValid(e.hours, e.minutes, e.seconds)) {
        return EntryRefusal{QString::fromLatin1(kDurationRefusal), QString::fromLatin1(kDurationRefusalTitle),
                            kMsgOkOnly};
    }
    return std::nullopt;
}

StartEntries TypedEntriesOf(const cMeasSettings& s) {
    StartEntries e;
    // With no channels the frequency text stays empty, and AllDigits refuses empty text.
    if (s.ChannelCount() > 0) e.frequency = FormatShortest(s.GetChannelMeasSetting(1).Frequency_kHz());
    // Hours stay unpadded, while minutes and seconds are padded to two digits, as the fields show
    // them.
    e.hours = QString::number(s.Duration_h);
    e.minutes = TwoDigitField(s.Duration_m);
    e.seconds = TwoDigitField(s.Duration_s);
    e.manualAttenuation = s.blnAttenuation;
    // HeldAttenuation needs no exchange with the receiver; in automatic mode it gives the last
    // value the receiver reported while the computed value is unchanged.
    const double a = s.HeldAttenuation();
    // The attenuation box takes two digits: 5 dB is typed "05".
    e.attenuation =
        (a >= 0 && a < 10 && a == std::floor(a) ? QStringLiteral("0") : QString()) + FormatShortest(a);
    // Always two decimals, so a correction of -3 gives "-3.00".
    e.correction = FormatFixed(s.Correction, 2);
    e.nType = s.N_Type;
    // FactorEntryValid takes only "1", "0.5" and "0.66", so a stored factor that formats any other
    // way is refused when the run starts.
    e.factor = FormatShortest(s.FactorF);
    return e;
}

}  // namespace tarvex
