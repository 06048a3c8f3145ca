#pragma once
// The command texts the program sends to the receiver, kept in one place.
// Texts ending in a blank take a parameter; the set-ups add it in the form
// their comments give.
namespace tarvex::scpi {

inline constexpr char kIdentify[] = "*IDN?";
inline constexpr char kErrorQuery[] = "SYSTem:ERRor?";
inline constexpr char kPowerEventQuery[] = "STATus:QUEStionable:POWer?";
inline constexpr char kOptions[] = "*OPT?";
// Sent to every supported receiver after the identification, in this order.
inline constexpr const char* kAfterIdentify[] = {"*RST;*CLS", "SYSTem:DISPlay:UPDate ON",
                                                 "INSTrument:SELect Receiver"};

// LISN commands: prefix and the parameter for each settings code.
inline constexpr char kLisnTypePrefix[] = "INPut:LISN:TYPE ";
inline constexpr const char* kLisnTypes[] = {"OFF", "Pelor", "Tessin", "OMDAL", "GRINT"};
inline constexpr char kLisnPhasePrefix[] = "INPut:LISN:PHASe ";
inline constexpr const char* kLisnPhases[] = {"N", "L1", "L2", "L3"};
inline constexpr char kLisnFilterPrefix[] = "INPut:LISN:FILTer:HPAS ";
inline constexpr const char* kLisnFilter[] = {"OFF", "ON"};  // false, true

// Time-domain scan set-up, in the order sent.
inline constexpr char kPresetCompatibleOff[] = "SYSTem:PRESet:COMPatible OFF";  // receiver types 1 and 2
inline constexpr char kPresetCompatibleRec[] = "SYSTem:PRESet:COMPatible REC";  // other types
inline constexpr char kLoadFactory[] = "MMEMory:LOAD:AUTO 1, 'FACTORY'";
inline constexpr char kResetClear[] = "*RST;*CLS";
inline constexpr char kDisplayUpdateOn[] = "SYSTem:DISPlay:UPDate ON";
inline constexpr char kSelectReceiver[] = "INSTrument:SELect Receiver";
inline constexpr char kUnitDbuv[] = "UNIT:POWer DBUV";
inline constexpr char kInputTypePrefix[] = "INP:TYPE INPUT";  // + Input_
inline constexpr char kFormatAscii[] = "FORMat ASCii";
inline constexpr char kServiceRequestEnable[] = "*SRE 136";
inline constexpr char kOperationEnable[] = "STATus:OPERation:ENABle 512";
inline constexpr char kFeedControlAlways[] = "TRACe:FEED:CONTrol ALWays";
inline constexpr char kContinuousOff2[] = "INITiate2:CONTinuous OFF";
inline constexpr char kFrequencyModeCw[] = "FREQuency:MODE CW";
inline constexpr char kTimeDomainPrefix[] = "SCAN:TDOMain ";  // + seconds + kSecondsSuffix
inline constexpr char kSecondsSuffix[] = " s";
inline constexpr char kContinuousOn2[] = "INITiate2:CONTinuous ON";
inline constexpr char kSweepTimePrefix[] = "SWEep:TIME ";  // + MeasTime_us + kMicrosecondsSuffix
inline constexpr char kMicrosecondsSuffix[] = " us";
inline constexpr char kCenterFrequencyPrefix[] = "FREQuency:CENTer ";  // + kHz + kKilohertzSuffix
inline constexpr char kKilohertzSuffix[] = " kHZ";
inline constexpr char kCouplingDc[] = "INPUT:COUPLING DC";
inline constexpr char kBandwidthAutoOff[] = "BANDWIDTH:RESOLUTION:AUTO OFF";
inline constexpr char kBandwidth200Hz[] = "BANDWIDTH:RESOLUTION 200 HZ";    // below 150 kHz
inline constexpr char kBandwidth9kHz[] = "BANDWIDTH:RESOLUTION 9 KHZ";      // 150 to 30000 kHz
inline constexpr char kBandwidth120kHz[] = "BANDWIDTH:RESOLUTION 120 KHZ";  // above 30000 kHz
inline constexpr char kDetectorPositive[] = "DETector:RECeiver POSitive";
inline constexpr char kQuestionableEnable[] = "STATus:QUEStionable:ENABle 8";
inline constexpr char kPowerEnable[] = "STATus:Questionable:Power:ENABle 1285";
inline constexpr char kUnitQuery[] = "UNIT:POWer?";
inline constexpr char kTraceTrace2[] = "TRACe:TRACe2";
inline constexpr char kTrace2ModeWrite[] = "DISPlay:WINDow1:TRACe2:MODE WRITE";
inline constexpr char kDetector2Qpeak[] = "DETector2 QPEak";
inline constexpr char kAttenuationPrefix[] = "INPut:ATTenuation ";  // + dB
inline constexpr char kInitiate2[] = "INITiate2";

// Click-mode set-up, in the order sent.
inline constexpr char kKeyLockOn[] = "SYSTEM:KLOCK ON";
inline constexpr char kResetOpc[] = "*RST;*opc";
inline constexpr char kSelectReceiverShort[] = "INST:SEL REC";
inline constexpr char kUnitDbuvClick[] = "UNIT:POWER DBUV";
inline constexpr char kTracePointsLimit[] = "TRAC:POIN LIM, 10000";
inline constexpr char kTrace1ModeWrite[] = ":DISPlay:window:TRACe1:mode WRIT";
inline constexpr char kDetector1Positive[] = "DETector1:FUNCtion POS";
inline constexpr char kTrace2ModeWriteClick[] = ":DISPlay:window:TRACe2:mode WRIT";
inline constexpr char kDetector2QpeakClick[] = "DETector2:FUNCtion QPE";
inline constexpr char kScanRangeCount[] = "SENS:Scan:RANG:count 1";
inline constexpr char kStartFrequency[] = "SENSe1:FREQuency:STARt 150 kHZ";
inline constexpr char kStopFrequency[] = "SENSe1:FREQuency:STOP  30 MHZ";
inline constexpr char kScanTimePrefix[] = "SCAN1:TIME ";  // + MeasTime_us + kMicrosecondsSuffix
inline constexpr char kScanAttenuationPrefix[] = "SCAN1:INPut:ATTenuation ";  // + dB + kDecibelSuffix
inline constexpr char kDecibelSuffix[] = " db";
inline constexpr char kScanAttenuationQuery[] = "SCAN1:INPut:ATTenuation?";
inline constexpr char kScanGainOff[] = "SCAN1:INP:GAIN:STAT OFF";
inline constexpr char kScanInputTypePrefix[] = "SCAN1:INP:TYPE INPUT";  // + Input_
inline constexpr char kFormatReal32[] = "FORMat REAL,32";
inline constexpr char kDisplayBottom[] = "DISP:TRAC:Y:BOTT -20";
inline constexpr char kFrequencyModeClick[] = "SENS:FREQ:MODE  TVX";  // not when Q47 is mandatory
inline constexpr char kFeedControlClick[] = "TRACe:FEED:CONTrol TVX";
inline constexpr char kFeedDataPrefix[] = "TRACe:FEED:Data ";  // + frequencies in Hz, comma separated
inline constexpr char kContinuousOff[] = "INITiate:CONTinuous OFF";
inline constexpr char kInitiate2Immediate[] = "INITiate2:IMMEDIATE";

// Acquisition.
inline constexpr char kOperationEventQuery[] = "STAT:OPER?";
inline constexpr char kScanTraceQuery[] = "TRACe1? SCAN";
inline constexpr char kClickModeDataQuery[] = "TRACE:DATA? SCAN; *OPC?";

// Stopping and ending a run.
inline constexpr char kAbort[] = "ABORt";
inline constexpr char kKeyLockOffClear[] = "SYSTEM:KLOCK OFF; *CLS";  // front panel unlocked, status cleared

}  // namespace tarvex::scpi
