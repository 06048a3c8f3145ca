#pragma once
// The receiver as the settings pages and the settings objects see it: the
// attenuation exchange and the LISN commands, on the program's session.
#include "settings/SettingsPanels.h"

namespace tarvex {

class cProgramState;

class ProgramReceiver final : public IPanelReceiver {
public:
    explicit ProgramReceiver(cProgramState& state) : m_state(state) {}
    bool HasSession() const override;
    void SendLisnSettings(const cMeasSettings& settings) override;
    double SetReceiverAttenuation(double attenuation_dB) override;

private:
    cProgramState& m_state;
};

}  // namespace tarvex
