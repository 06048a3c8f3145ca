#include "reports/ReportPlacement.h"

#include <algorithm>

#include "settings/MeasSettings.h"

namespace tarvex {

namespace {
constexpr int kGap = 8;
constexpr int kStagger = 24;
}  // namespace

QString ChannelWindowTitle(const QString& caption, const cMeasSettings& settings, int32_t channel) {
    if (channel < 1 || channel > settings.ChannelCount()) return caption;
    return QStringLiteral("%1 - Channel %2, %3")
        .arg(caption)
        .arg(channel)
        .arg(settings.GetChannelMeasSetting(channel).Frequency_String());
}

QPoint ReportWindowPosition(const QRect& keep, QSize frame, const QRect& screen, int32_t channel) {
    const int step = (std::clamp(channel, 1, 4) - 1) * kStagger;
    int x = keep.right() + 1 + kGap + step;
    int y = keep.top() + step;
    // No room beside the graph: as far right as the window fits.
    x = std::min(x, screen.right() + 1 - frame.width() - (3 * kStagger - step));
    y = std::min(y, screen.bottom() + 1 - frame.height());
    return {std::max(x, screen.left()), std::max(y, screen.top())};
}

}  // namespace tarvex
