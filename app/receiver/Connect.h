#pragma once
// Opening the receiver session and identifying the receiver, and closing the
// session at program end.
#include <QString>

namespace tarvex {

class cMeasSettings;
class cReceiverLink;
class IMessages;

// The sample periods of the click mode: receivers of a newer firmware and
// the older ones. The shorter gives the most samples a run can have.
inline constexpr double kExactMeasTimeFast_us = 499.973;
inline constexpr double kExactMeasTimeSlow_us = 491.699;

// Opens the VISA session for `visaAddr`, identifies the receiver and sets
// ReceiverType, FirmwareVersion, ReceiverOptions and the settings members
// MCM, MCM_av, blnQ47Mandatory and ExactMeasTime_us. The messages the user
// sees go through `messages`. Returns ShowMeasWindow.
bool Connect(cReceiverLink& link, cMeasSettings& settings, IMessages& messages, const QString& visaAddr);

// Opens the session for the link's Resource anew (after the receiver was
// lost) and checks that it answers "*IDN?". The settings stay as they are:
// the receiver at that address is the one identified at start-up. True when
// the receiver answers; the old session is closed either way.
bool ReopenSession(cReceiverLink& link);

// Program end: go to local, close the session, close the resource manager.
void CloseReceiver(cReceiverLink& link);

// The firmware version in an identification reply: the leading number of
// the trimmed text after the last comma (0 when it does not start with one).
double FirmwareVersionOf(const QString& identification);

}  // namespace tarvex
