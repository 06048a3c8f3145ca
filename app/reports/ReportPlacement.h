#pragma once
// What the report windows' titles say: each names its channel and frequency
// after its caption (four of them are open at once after an analysis).
#include <QString>
#include <cstdint>

namespace tarvex {

class cMeasSettings;

// "<caption> - Channel n, <frequency>"; the caption alone for a channel
// outside the settings.
QString ChannelWindowTitle(const QString& caption, const cMeasSettings& settings, int32_t channel);

}  // namespace tarvex
