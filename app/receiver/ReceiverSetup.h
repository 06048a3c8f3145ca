#pragma once
// Bringing the receiver into one of its two measurement set-ups before a run:
// the time-domain scan (one channel) and the receiver's own click mode (up to
// four channels), the LISN commands both send, and the click mode's
// attenuation set-and-read-back. Every command goes through VisaWrite, so a
// rejected or failed one is reported and the next one is sent; with no
// session or no supported receiver (ReceiverType 0) nothing is sent.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "settings/MeasSettings.h"

namespace tarvex {

class cMeasurementData;
class cReceiverLink;
class cReceiverLink;

// The three LISN command tables, indexed by the settings' codes: prefix and
// parameter joined ("INPut:LISN:TYPE Pelor").
struct LisnCommandTables {
    std::array<QString, 5> LisnTypeCommands;    // m_eLisnType 0..4
    std::array<QString, 4> LisnPhaseCommands;   // m_eLisnPhase 0..3
    std::array<QString, 2> LisnFilterCommands;  // m_blnLisnFilter false, true
};
// Built once, on the first call (start-up makes it); later calls return the same tables.
const LisnCommandTables& InitLisnCommandTables();

// Sends the type, phase and filter commands for the settings' LISN codes. A
// code outside its table sends nothing for that table and is reported.
void SendLisnSettings(cReceiverLink& link, const cMeasSettings& settings);

// How the set-ups wait (500 ms before the time-domain start, 1000 ms after
// the click mode's reset); tests pass a shorter or recording one.
using WaitMs = std::function<void(int32_t ms)>;
void BlockingWaitMs(int32_t ms);

// Time-domain scan of channel 1 of `settings` (the program passes g_MeasSettings).
// Resets ElapsedSeconds and OverloadFlag.
void SetupScanMode(cMeasurementData& data, cReceiverLink& link, const cMeasSettings& settings,
                   const WaitMs& wait = BlockingWaitMs);

// The receiver's click mode for the channels of g_MeasSettings. Resets
// OverloadFlag. Reading the attenuation may itself ask the receiver (automatic
// attenuation through the settings' receiver hook).
void SetupClickMode(cMeasurementData& data, cReceiverLink& link, const WaitMs& wait = BlockingWaitMs);

// Sets the click mode's RF attenuation to `text` dB and returns what the
// receiver reports back (the leading number of its reply; 0 when none came).
double SetReceiverAttenuation(cReceiverLink& link, const QString& text);

// Reads the receiver's error queue ("SYSTem:ERRor?") until it reports
// "0,..." and returns the entries in the receiver's own words, oldest first;
// empty without a session or when the queue is empty.
QStringList ReadErrorQueue(cReceiverLink& link);

// Reads (and so clears) the questionable power event register: true when
// an overload was latched since the last read. The register latches what the
// condition showed at any time, which the end of a run would no longer show.
bool ReadOverloadEvent(cReceiverLink& link);

// The settings' automatic attenuation asks the receiver through this.
class cReceiverAttenuation final : public IReceiverAttenuation {
public:
    explicit cReceiverAttenuation(cReceiverLink& link) : m_link(link) {}
    double SetReceiverAttenuation(double attenuation_dB) override;

private:
    cReceiverLink& m_link;
};

}  // namespace tarvex
