#include "shell/ReceiverHooks.h"

#include "base/Numbers.h"
#include "receiver/VisaIO.h"
#include "state/ProgramState.h"

namespace tarvex {

namespace {

constexpr int32_t kAttenuationReplySize = 100;

// Parameter texts by the codes stored in the settings.
constexpr const char* kLisnTypes[] = {"OFF", "Pelor", "Tessin", "OMDAL", "GRINT"};
constexpr const char* kLisnPhases[] = {"N", "L1", "L2", "L3"};

template <size_t N>
QString Parameter(const char* const (&table)[N], int32_t code) {
    // A code outside the table sends no parameter rather than a wrong one.
    return code >= 0 && static_cast<size_t>(code) < N ? QString::fromLatin1(table[code]) : QString();
}

}  // namespace

bool ProgramReceiver::HasSession() const {
    return m_state.VisaSession != 0;
}

void ProgramReceiver::SendLisnSettings(const cMeasSettings& s) {
    VisaWrite(m_state, QStringLiteral("INPut:LISN:TYPE ") + Parameter(kLisnTypes, s.m_eLisnType));
    VisaWrite(m_state, QStringLiteral("INPut:LISN:PHASe ") + Parameter(kLisnPhases, s.m_eLisnPhase));
    VisaWrite(m_state, QStringLiteral("INPut:LISN:FILTer:HPAS ") +
                           (s.m_blnLisnFilter ? QStringLiteral("ON") : QStringLiteral("OFF")));
}

double ProgramReceiver::SetReceiverAttenuation(double attenuation_dB) {
    if (!HasSession()) return 0;
    QString reply = Blanks(kAttenuationReplySize);
    VisaWrite(m_state, QStringLiteral("SCAN1:INPut:ATTenuation ") + FormatShortest(attenuation_dB) +
                           QStringLiteral(" db"));
    VisaWrite(m_state, QStringLiteral("SCAN1:INPut:ATTenuation?"));
    VisaRead(m_state, reply, kAttenuationReplySize);
    const double value = RoundHalfEven(ParseDecimal(reply));
    return value < 0 ? 0 : value;
}

}  // namespace tarvex
