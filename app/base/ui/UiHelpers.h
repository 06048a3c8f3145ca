#pragma once
// Small pieces the windows share.
#include <QColor>
#include <QString>
#include <cstdint>

#include "graphs/GraphColor.h"

class QLabel;
class QWidget;

namespace tarvex::ui {

// The program stores colours as 0x00BBGGRR; the graphs hold the one conversion.
using tarvex::ColorFromBgr;

// A label for a unit beside an entry field ("dB", "kHz").
QLabel* UnitLabel(const QString& text, QWidget* parent = nullptr);

// The text colour of a widget (the palette's text and window-text roles).
void SetTextColor(QWidget* widget, const QColor& color);

}  // namespace tarvex::ui
