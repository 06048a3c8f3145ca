#include "settings/EntryRules.h"

#include <cmath>

#include "base/Numbers.h"
#include "settings/MeasSettings.h"

namespace tarvex {

namespace {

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
            // The pages take any typed frequency; a channel at 0 kHz or below
            // has no meaning for the evaluation, so it is refused here.
            return {0, INFINITY, "Invalid value for frequency!\r\nValid values: above 0 kHz"};
    }
    return {0, 0, ""};
}

}  // namespace

std::optional<QString> RefuseEntry(SettingEntry entry, double value) {
    const Range r = RangeOf(entry);
    const bool valid = std::isfinite(value) &&
                       (entry == SettingEntry::Frequency ? value > r.low : value >= r.low && value <= r.high);
    if (valid) return std::nullopt;
    return QString::fromLatin1(r.message);
}

bool DurationValid(int32_t hours, int32_t minutes, int32_t seconds) {
    const int64_t total = int64_t{hours} * 3600 + int64_t{minutes} * 60 + seconds;
    return hours >= 0 && minutes >= 0 && seconds >= 0 && total != 0 && total <= 14400 && minutes <= 59 &&
           seconds <= 59 && hours <= 4;
}

std::optional<int32_t> EditionCode(const QString& edition) {
    const QString t = edition.trimmed();
    if (t == QLatin1String("5")) return 1;
    if (t == QLatin1String("6")) return 0;
    if (t == QLatin1String("7")) return 2;
    return std::nullopt;
}

std::optional<QString> RefuseSettings(const cMeasSettings& s) {
    for (int32_t n = 1; n <= s.ChannelCount(); ++n) {
        const cChannelMeasSettings& ch = s.GetChannelMeasSetting(n);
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
    if (s.N_Type < 0 || s.N_Type > 2) return QString::fromLatin1(kNTypeRefusal);
    if (s.N_Type != 0) {
        if (auto refusal = RefuseEntry(SettingEntry::ClickRate, s.dblUserDefinedClickRate())) return refusal;
    }
    return std::nullopt;
}

}  // namespace tarvex
