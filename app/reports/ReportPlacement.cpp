/*
 * Builds a report window's title from its caption, the channel number and that channel's frequency
 * text, or returns the caption alone.
 */
#include "reports/ReportPlacement.h"

#include "settings/MeasSettings.h"

namespace tarvex {

QString ChannelWindowTitle(const QString& caption, const cMeasSettings& settings, int32_t channel) {
    if (channel < 1 || channel > settings.ChannelCount()) return caption;
    return QStringLiteral("%1 - Channel %2, %3")
        .arg(caption)
        .arg(channel)
        .arg(settings.GetChannelMeasSetting(channel).Frequency_String());
}

}  // namespace tarvex
