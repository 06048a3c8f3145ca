#pragma once
// Message-box buttons and icons, combinable; the error sink's report shapes
// and the engine's message boxes use the same codes.
#include <cstdint>

namespace tarvex {

enum MsgStyle : int32_t {
    kMsgOkOnly = 0,
    kMsgOkCancel = 1,
    kMsgYesNoCancel = 3,
    kMsgYesNo = 4,
    kMsgCritical = 16,
    kMsgQuestion = 32,
    kMsgExclamation = 48,
    kMsgInformation = 64,
};

// Whether a box of this style asks Yes or No (the buttons are its low three bits).
inline bool AsksYesNo(int32_t style) {
    const int32_t buttons = style & 7;
    return buttons == kMsgYesNo || buttons == kMsgYesNoCancel;
}
}  // namespace tarvex
