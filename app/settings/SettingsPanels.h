#pragma once
// The rules behind the main window's settings pages: what each page reads
// from its fields, which entries it refuses (with the message the user sees),
// which field is reset to what, and what goes into the working copy. The
// window collects the field texts, calls these, and shows what they return,
// so every rule can be tested without a window.
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "settings/MeasSettings.h"

namespace tarvex {

class IMessages;

// What the settings pages ask of the receiver: the attenuation exchange of
// the attenuation box and the automatic attenuation, and the LISN commands
// the LISN page sends at once.
class IPanelReceiver : public IReceiverAttenuation {
public:
    // False without a receiver session (every command would be a no-op).
    virtual bool HasSession() const = 0;
    virtual void SendLisnSettings(const cMeasSettings& settings) = 0;
};

// The entry fields the rules read or write.
enum class PanelField {
    None,
    Hours,
    Minutes,
    Seconds,
    NumberOfClicks,
    Attenuation,
    Correction,
    Frequency,
    Limit,
    PkMargin,
    ChannelCorrection,
    Interpretation2,
    SwitchingOperations,
    ClickRate,
};

// What a validation hands back to the window.
struct PanelOutcome {
    bool ok = true;
    // Where the focus goes back to (with its whole text selected) after a refusal.
    PanelField focus = PanelField::None;
    // Texts the window writes into fields: resets after a refusal and rewrites
    // after success, in this order.
    std::vector<std::pair<PanelField, QString>> texts;
};

// A number typed by the user, with a decimal point or comma; nullopt for an
// empty or non-numeric entry.
std::optional<double> ReadEntry(const QString& text);
// A count typed by the user: the leading number (point or comma), rounded
// half to even and clamped to 0..2147483647; nothing numeric gives 0.
int32_t ReadCount(const QString& text);

// Field texts: two decimals with a point (margins, corrections, click rate),
// the plain number (frequency, limit, attenuation, hours, click count), or at
// least two digits (minutes, seconds).
QString TwoDecimals(double value);
QString PlainNumber(double value);
QString TwoDigits(int32_t value);

// ---- "Meas. Settings" ----

struct MeasPageFields {
    bool byTime = true;  // optDuration(0) "Time"
    QString hours, minutes, seconds;
    QString numberOfClicks;
    int32_t clicksEnd = 0;  // cboClicksEnd list index
    bool manualAttenuation = false;
    QString attenuation;
    QString correction;
    bool input1 = true;  // optInput(0)
};

// UpdateTmpMeasSettings. A wrong duration sets the working duration to
// 4:00:00 and leaves the entry fields as typed; a wrong click count resets
// txtNumberOfClicks to "40"; a wrong correction keeps its text and the
// focus. On success the duration fields are rewritten as they show a duration
// ("5" minutes as "05") and txtAtt gets the attenuation getter's result (the
// receiver's value when automatic).
PanelOutcome UpdateTmpMeasSettings(const MeasPageFields& fields, cMeasSettings& tmp, IMessages& messages);

// Leaving txtAtt. With a receiver session the entry is set on the receiver
// and read back; a different value read back is shown in red and the focus
// stays. Without a session the entry is accepted as typed.
struct AttenuationCheck {
    bool accepted = true;
    QString text;  // what the field shows afterwards
};
AttenuationCheck CheckAttenuationEntry(const QString& entry, bool session, IReceiverAttenuation& receiver);

// ---- "Channel Settings" ----

struct ChannelPageFields {
    QString frequency;
    bool active = true;
    QString limit;
    QString pkMargin;
    QString channelCorrection;
    QString interpretation2;
};

// Whether the frequency field is finished (left, or its page checked) or
// still being typed: an unfinished entry such as "1" on the way to "150" is
// not refused, only not stored while it is no valid frequency.
enum class FrequencyEntry { Finished, BeingTyped };

// UpdateTmpChannelSettings for channel `channel` (1-based). A valid frequency
// and the active flag are stored even when a later check fails; a refused
// frequency keeps its text and the focus.
PanelOutcome UpdateTmpChannelSettings(const ChannelPageFields& fields, int32_t channel, cMeasSettings& tmp,
                                      IMessages& messages,
                                      FrequencyEntry frequencyEntry = FrequencyEntry::Finished);

// "    Channel n   "
QString ChannelTabCaption(int32_t channel);

// The "Max. number of Clicks > Lq" entry: shown only above 500 kHz with
// interpretation 2 in one-channel mode.
bool InterpretationEntryVisible(double frequency_kHz, int32_t interpretation, bool fourChannel);
// The caption of the result rows lblClicksGreateLqPC / lblClicksGreateLqPC2.
QString PercentRowCaption(double frequency_kHz, int32_t interpretation, bool fourChannel);

// ---- "Click Rate Settings" ----

struct ClickRatePageFields {
    int32_t nType = 0;  // index of the selected optN
    QString switchingOperations;
    QString factor;  // Fac_Box text
    QString clickRate;
    int32_t clicksEnd = 0;  // cboClicksEnd list index
};

// UpdateTmpClickRateSettings. txtSwitchingOperations is always rewritten with
// its integer; a click rate outside 0..1000 with "Manually" or "Counting
// Switching Operations" selected resets txtClickRate to "5".
PanelOutcome UpdateTmpClickRateSettings(const ClickRatePageFields& fields, cMeasSettings& tmp,
                                        IMessages& messages);

// N = f x switching operations / (duration / 60), or 1 for a duration of 0;
// two decimals with a point.
QString CalcSwitchingClickRate(const QString& switchingOperations, const QString& factor, int32_t duration_s);

// Enable states on the page for the way N is determined.
struct ClickRateControls {
    bool switchingOperations = false;  // txtSwitchingOperations and Fac_Box
    bool clickRate = false;            // txtClickRate
    bool unit = false;                 // the "1/min" label
    uint32_t drawingColor = 0x808080;  // the connecting drawing, 0x00BBGGRR
};
ClickRateControls ClickRateControlsFor(int32_t nType);

// The factor box item shown for a stored factor: the first of "0.5", "0.66",
// "1" equal to it, the last one when none is.
int32_t FactorItemFor(double factorF);
inline constexpr const char* kFactorItems[] = {"0.5", "0.66", "1"};

// ---- "Meas. Settings" help texts ----

struct DurationHelp {
    QString ms;     // lblHelpMS
    QString cispr;  // lblHelpCispr
};
DurationHelp UpdateDurationHelp(bool byTime, const QString& numberOfClicks, bool fourChannel,
                                int32_t clicksEnd);

// ---- "LISN " ----

struct LisnControls {
    bool filter = false;  // the filter frame and its two options
    bool phase = false;   // the phase frame, "N" and "L1"
    bool l2l3 = false;    // "L2" and "L3"
    int32_t phaseIndex = 0;
};
// The enable states for a LISN model and the phase that stays selected: a
// phase that has become disabled falls back to "N" (unless the LISN is off).
LisnControls LisnControlsFor(int32_t lisnType, int32_t phaseIndex);

}  // namespace tarvex
