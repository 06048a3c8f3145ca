#pragma once
// The ranges the settings pages accept and the message each refusal shows
// (what is wrong, CR LF, the valid range). The pages, the checks at the
// start of a run and tarvex-cli check entries through these, so all of them
// refuse the same values with the same words.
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
    Frequency,          // channel frequency, whole kHz: 9..3000000 (what the receivers tune to)
    Correction,         // overall correction, dB: -50..+50 (levels stay readable in the graphs)
};

// The refusal message for `value`, or nullopt when the entry is valid. A value
// that is not a finite number is always refused.
std::optional<QString> RefuseEntry(SettingEntry entry, double value);

// The test duration: at most 4:00:00, not 0, minutes and seconds up to 59.
bool DurationValid(int32_t hours, int32_t minutes, int32_t seconds);
inline constexpr const char* kDurationRefusal =
    "Invalid entry for meas duration!\r\nMaximum meas duration: 4:00:00";
inline constexpr const char* kDurationRefusalTitle = "Error in time declaration";
// One of the three duration fields as the pages read it: the number typed,
// rounded to a whole one; -1 when the text is not a number.
int32_t DurationPart(const QString& text);

// The CISPR 14-1 edition as the user names it (5, 6 or 7) to its code
// m_FDType (1, 0, 2); nullopt for anything else.
std::optional<int32_t> EditionCode(const QString& edition);
inline constexpr const char* kEditionRefusal = "Invalid CISPR 14-1 edition!\r\nValid values: 5, 6, 7";

// How N is determined: 0 measured, 1 entered, 2 from switching operations.
inline constexpr const char* kNTypeRefusal =
    "Invalid way to determine the click rate N!\r\nValid values: 0, 1, 2";

// The click rate typed into the offer of a manual rate before a one-channel
// run at 1.4 or 30 MHz: a number from 0 to below 30 (from 30 on, the rate is
// no case for a manual one). The refusal text, or nullopt when it is taken.
inline constexpr double kManualClickRateLimit = 30.0;
std::optional<QString> RefuseManualClickRate(const QString& text);

// Every entry of `settings` the pages would check before a start, in their
// order (the overall correction, the channel page, then the click-rate page):
// the first refusal, with "Channel n: " before a channel's message in
// four-channel mode.
std::optional<QString> RefuseSettings(const cMeasSettings& settings);

// The entries the start of a run reads as they were typed.
struct StartEntries {
    QString frequency;                  // txtFrequency
    QString hours, minutes, seconds;    // txtHours, txtMinutes, txtSeconds
    bool manualAttenuation = false;     // chkAtt ticked
    QString attenuation;                // txtAtt
    QString correction;                 // txtCorrection
    int32_t nType = 0;                  // the selected optN
    QString factor;                     // Fac_Box
    std::optional<QString> manualRate;  // the rate taken from the offer of a manual rate, when it was made
};

// What a refused start shows: a message box as the pages show theirs.
struct EntryRefusal {
    QString message;
    QString title;
    int32_t style = 0;  // kMsg* of base/MsgStyle.h
};

// The checks of the typed entries before a run starts: the first refusal, or
// nullopt when the run may start. Minutes and seconds typed with one digit
// ("5") are read as the pages show them once taken ("05").
std::optional<EntryRefusal> CheckStartEntries(const StartEntries& entries);

// The entries a user types for `settings`: the frequency of channel 1, the
// duration as h, mm, ss, a whole attenuation below 10 dB with its leading
// zero ("05"), the correction with two decimals, the stored factor f.
StartEntries TypedEntriesOf(const cMeasSettings& settings);

}  // namespace tarvex
