#pragma once
// Small pieces the windows share.
#include <QColor>
#include <QString>
#include <cstdint>

class QLabel;
class QWidget;

namespace tarvex::ui {

// The program stores colours as 0x00BBGGRR.
inline QColor ColorFromBgr(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// A label for a unit beside an entry field ("dB", "kHz").
QLabel* UnitLabel(const QString& text, QWidget* parent = nullptr);

// The text colour of a widget (the palette's text and window-text roles).
void SetTextColor(QWidget* widget, const QColor& color);

}  // namespace tarvex::ui
