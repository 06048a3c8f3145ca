#pragma once
// The ranges the settings pages accept and the message each refusal shows
// (what is wrong, CR LF, the valid range). The pages and tarvex-cli check
// entries through these, so both refuse the same values with the same words.
#include <QString>
#include <cstdint>
#include <optional>

namespace tarvex {

class cMeasSettings;

enum class SettingEntry {
    Limit,              // limit of continuous disturbance, dBuV: 0..200
    PkMargin,           // margin for the PK detector, dB: -100..+100
    ChannelCorrection,  // channel correction, dB: 0..100
    ClickRate,          // click rate N, 1/min: 0..1000 (checked only when N is entered or derived)
    NumberOfClicks,     // clicks that end the test: 1..1000
    Frequency,          // channel frequency, kHz: above 0
};

// The refusal message for `value`, or nullopt when the entry is valid. A value
// that is not a finite number is always refused.
std::optional<QString> RefuseEntry(SettingEntry entry, double value);

// The test duration: at most 4:00:00, not 0, minutes and seconds up to 59.
bool DurationValid(int32_t hours, int32_t minutes, int32_t seconds);
inline constexpr const char* kDurationRefusal =
    "Invalid entry for meas duration!\r\nMaximum meas duration: 4:00:00";
inline constexpr const char* kDurationRefusalTitle = "Error in time declaration";

// The CISPR 14-1 edition as the user names it (5, 6 or 7) to its code
// m_FDType (1, 0, 2); nullopt for anything else.
std::optional<int32_t> EditionCode(const QString& edition);
inline constexpr const char* kEditionRefusal = "Invalid CISPR 14-1 edition!\r\nValid values: 5, 6, 7";

// How N is determined: 0 measured, 1 entered, 2 from switching operations.
inline constexpr const char* kNTypeRefusal =
    "Invalid way to determine the click rate N!\r\nValid values: 0, 1, 2";

// Every entry of `settings` the pages would check before a start, in their
// order (channel page, then the click-rate page): the first refusal, with
// "Channel n: " before a channel's message in four-channel mode.
std::optional<QString> RefuseSettings(const cMeasSettings& settings);

}  // namespace tarvex
