#pragma once
// The VISA C types and the status codes the program deals with. The values
// are those of the standard VISA interface, so statuses from a vendor library
// and from the built-in implementation mean the same.
#include <cstdint>
#include <type_traits>

namespace tarvex {

using ViStatus = int32_t;
using ViSession = uint32_t;
using ViAttr = uint32_t;
// 64 bits wide in 64-bit VISA installations, 32 bits in 32-bit ones.
using ViAttrState = std::conditional_t<sizeof(void*) == 8, uint64_t, uint32_t>;

inline constexpr ViStatus StatusOf(uint32_t code) {
    return static_cast<ViStatus>(code);
}

inline constexpr ViStatus VI_SUCCESS = 0;
inline constexpr ViStatus VI_SUCCESS_TERM_CHAR = StatusOf(0x3FFF0005);
inline constexpr ViStatus VI_SUCCESS_MAX_CNT = StatusOf(0x3FFF0006);

inline constexpr ViStatus VI_ERROR_SYSTEM_ERROR = StatusOf(0xBFFF0000);
inline constexpr ViStatus VI_ERROR_INV_OBJECT = StatusOf(0xBFFF000E);
inline constexpr ViStatus VI_ERROR_RSRC_NFOUND = StatusOf(0xBFFF0011);
inline constexpr ViStatus VI_ERROR_INV_RSRC_NAME = StatusOf(0xBFFF0012);
inline constexpr ViStatus VI_ERROR_TMO = StatusOf(0xBFFF0015);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR = StatusOf(0xBFFF001D);
inline constexpr ViStatus VI_ERROR_NSUP_ATTR_STATE = StatusOf(0xBFFF001E);
inline constexpr ViStatus VI_ERROR_IO = StatusOf(0xBFFF003E);
inline constexpr ViStatus VI_ERROR_NSUP_OPER = StatusOf(0xBFFF0067);
inline constexpr ViStatus VI_ERROR_CONN_LOST = StatusOf(0xBFFF00A6);

inline constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001A;
inline constexpr uint32_t VI_TMO_INFINITE = 0xFFFFFFFFu;

// viGpibControlREN mode: deassert REN and send go-to-local.
inline constexpr uint16_t VI_GPIB_REN_DEASSERT_GTL = 2;

}  // namespace tarvex
