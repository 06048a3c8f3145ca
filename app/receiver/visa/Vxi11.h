/*
 * Numeric constants of the VXI-11 core channel: the RPC program and version, procedure numbers,
 * Device_Flags bits, read-reason bits and Device_ErrorCode values. Each value is a protocol number
 * that goes on the wire or is compared with a reply, so each is written out explicitly rather than
 * counted up.
 */
#pragma once
// The VXI-11 core channel: program, procedures, flags and error codes.
#include <cstdint>

namespace tarvex::vxi11 {

inline constexpr uint32_t kCoreProgram = 0x0607AF;
inline constexpr uint32_t kCoreVersion = 1;

enum Procedure : uint32_t {
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceTrigger = 14,
    kDeviceClear = 15,
    kDeviceRemote = 16,
    kDeviceLocal = 17,
    kDeviceLock = 18,
    kDeviceUnlock = 19,
    kDestroyLink = 23,
};

// Device_Flags
inline constexpr uint32_t kFlagWaitLock = 1;
// Flags are single bits and combine by OR; for example, END with a termination character set is 8
// | 128 = 136.
inline constexpr uint32_t kFlagEnd = 8;
inline constexpr uint32_t kFlagTermCharSet = 128;

// Device_ReadResp reasons
inline constexpr uint32_t kReasonRequestCount = 1;
inline constexpr uint32_t kReasonTermChar = 2;
// Reasons are bits too, so one read reply can carry several at once; for example, 6 means both the
// termination character and END.
inline constexpr uint32_t kReasonEnd = 4;

// Device_ErrorCode
enum Error : uint32_t {
    kNoError = 0,
    kSyntaxError = 1,
    kDeviceNotAccessible = 3,
    kInvalidLinkIdentifier = 4,
    kParameterError = 5,
    kChannelNotEstablished = 6,
    kOperationNotSupported = 8,
    kOutOfResources = 9,
    kDeviceLockedByAnotherLink = 11,
    kNoLockHeldByThisLink = 12,
    kIoTimeout = 15,
    kIoError = 17,
    kInvalidAddress = 21,
    kAbort = 23,
    kChannelAlreadyEstablished = 29,
};

}  // namespace tarvex::vxi11
