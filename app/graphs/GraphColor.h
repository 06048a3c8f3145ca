#pragma once
// Colours as the program stores them (settings, registry): 0x00BBGGRR, red in
// the lowest byte. Every conversion to a QColor goes through here.
#include <QColor>
#include <cstdint>

namespace tarvex {

inline QColor ColorFromBgr(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace tarvex
