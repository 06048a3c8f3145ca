/*
 * Adapts the program state's VISA session to the settings panels' receiver interface, passing the
 * LISN commands and the attenuation exchange on to the receiver set-up functions.
 */
#include "shell/ReceiverHooks.h"

#include "base/Numbers.h"
#include "receiver/ReceiverSetup.h"
#include "state/ProgramState.h"

namespace tarvex {

bool ProgramReceiver::HasSession() const {
    return m_state.VisaSession != 0;
}

// The commands and their texts are the receiver set-up's (receiver/ReceiverSetup.h).
void ProgramReceiver::SendLisnSettings(const cMeasSettings& s) {
    tarvex::SendLisnSettings(m_state, s);
}

double ProgramReceiver::SetReceiverAttenuation(double attenuation_dB) {
    if (!HasSession()) return 0;
    // The receiver's answer is rounded half to even, and a negative value becomes 0, the same
    // result as having no session.
    const double value =
        RoundHalfEven(tarvex::SetReceiverAttenuation(m_state, FormatShortest(attenuation_dB)));
    return value < 0 ? 0 : value;
}

}  // namespace tarvex
