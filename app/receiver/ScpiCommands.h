#pragma once
// The command texts the program sends to the receiver, kept in one place.
namespace tarvex::scpi {

inline constexpr char kIdentify[] = "*IDN?";
inline constexpr char kOptions[] = "*OPT?";
// Sent to every supported receiver after the identification, in this order.
inline constexpr const char* kAfterIdentify[] = {"*RST;*CLS", "SYSTem:DISPlay:UPDate ON",
                                                 "INSTrument:SELect Receiver"};

}  // namespace tarvex::scpi
