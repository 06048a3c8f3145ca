/*
 * Registers the front end's attenuation setting and query; the query answers the stored whole
 * decibels, 10 until set.
 */
#include "FrontEnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarvex::sim {

void FrontEnd::Register(SimDevice&, ScpiDispatcher& table) {
    table.Add("SCAN#:INPut:ATTenuation", [this](const ScpiCall& c) {
        // "36 db": the number, rounded, within the receiver's range.
        const double v = std::strtod(c.arguments.c_str(), nullptr);
        // No leading number reads as 0 dB; "80" clamps to 75, and "36.6 db" rounds to 37.
        attenuation_dB = std::clamp(static_cast<int>(std::lround(v)), 0, 75);
        return std::nullopt;
    });
    table.Add("SCAN#:INPut:ATTenuation?",
              [this](const ScpiCall&) { return std::optional<std::string>(std::to_string(attenuation_dB)); });
}

}  // namespace tarvex::sim
