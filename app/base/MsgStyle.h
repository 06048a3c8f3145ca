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
}  // namespace tarvex
