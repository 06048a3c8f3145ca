#pragma once
// The receiver's RF front end as far as the program sets it and reads it
// back: the click-mode input attenuation ("SCAN1:INPut:ATTenuation" and its
// query), taken in whole decibels from 0 to 75.
#include "SimDevice.h"

namespace tarvex::sim {

class FrontEnd final : public Scenario {
public:
    void Register(SimDevice& device, ScpiDispatcher& table) override;
    int attenuation_dB = 10;
};

}  // namespace tarvex::sim
