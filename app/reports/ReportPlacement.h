#pragma once
// Where the report windows open, and what their titles say: each names its
// channel and frequency after its caption, and the windows of the channels
// open staggered beside the main window's graph, so that the end graph
// stays in view while the reports are read.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

namespace tarvex {

class cMeasSettings;

// "<caption> - Channel n, <frequency>"; the caption alone for a channel
// outside the settings.
QString ChannelWindowTitle(const QString& caption, const cMeasSettings& settings, int32_t channel);

// The top left of channel `channel`'s window (1..4, `frame` its size with
// the frame) on `screen`: right of `keep` (the graph, in screen
// coordinates) where the screen has room, staggered by channel; where it
// has none, as far right as the window fits, so that it covers as little
// of `keep` as it can. Always inside the screen when it fits at all.
QPoint ReportWindowPosition(const QRect& keep, QSize frame, const QRect& screen, int32_t channel);

}  // namespace tarvex
