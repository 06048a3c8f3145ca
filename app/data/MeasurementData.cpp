/*
 * Gives each channel slot 1..4 that lacks a result buffer a new one bound to this measurement.
 */
#include "data/MeasurementData.h"

namespace tarvex {

void cMeasurementData::CreateResultBuffers() {
    // Slot 0 stays empty, and buffers already there are kept.
    for (std::size_t n = 1; n < g_ResultBuffer.size(); ++n) {
        if (!g_ResultBuffer[n]) g_ResultBuffer[n] = std::make_unique<cResultBuffer>(*this);
    }
}

}  // namespace tarvex
