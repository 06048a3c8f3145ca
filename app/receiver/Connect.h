#pragma once
// Opening the receiver session and identifying the receiver, and closing the
// session at program end.
#include <QString>

namespace tarvex {

class cProgramState;
class IMessages;

// Opens the VISA session for `visaAddr`, identifies the receiver and sets
// ReceiverType, FirmwareVersion, ReceiverOptions and the settings members
// MCM, MCM_av, blnQ47Mandatory and ExactMeasTime_us. The messages the user
// sees go through `messages`. Returns ShowMeasWindow.
bool Connect(cProgramState& state, IMessages& messages, const QString& visaAddr);

// Program end: go to local, close the session, close the resource manager.
void CloseReceiver(cProgramState& state);

// The firmware version in an identification reply: the leading number of
// the trimmed text after the last comma (0 when it does not start with one).
double FirmwareVersionOf(const QString& identification);

}  // namespace tarvex
