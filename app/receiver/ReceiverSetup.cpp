#include "receiver/ReceiverSetup.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "data/MeasurementData.h"
#include "receiver/ScpiCommands.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/ReceiverLink.h"

namespace tarvex {
namespace {

constexpr int32_t kScanWaitMs = 500;
constexpr int32_t kClickModeResetWaitMs = 1000;
// Longest time-domain scan the receiver runs in one go; a longer run lets it
// repeat the scan continuously.
constexpr int32_t kLongestScanType3_s = 60;
constexpr int32_t kLongestScan_s = 720;
constexpr int32_t kUnitReplyBytes = 4;
constexpr int32_t kUnitReplyBuffer = 5;
constexpr int32_t kAttenuationReplyBytes = 100;
// One error-queue entry ("-224,\"Illegal parameter value;...\"") is cut at
// this many characters; at most this many entries are read in one go (a
// receiver's queue is shorter, and a link that answers garbage must not
// keep the start in a loop).
constexpr int32_t kErrorReplyBytes = 256;
constexpr int32_t kErrorQueueMost = 32;
constexpr int32_t kOverloadReplyBytes = 16;

// Numbers sent to the receiver: shortest decimal form, decimal point.
QString Number(double value) {
    return FormatShortest(value);
}

// The "Str" form: a leading blank unless the number is negative.
QString Str(double value) {
    const QString text = Number(value);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

QString Text(const char* command) {
    return QLatin1String(command);
}

bool ReceiverPresent(const cReceiverLink& link) {
    return link.VisaSession != 0 && link.ReceiverType != kReceiverNone;
}

void Send(cReceiverLink& link, const QString& command) {
    VisaWrite(link, command);
}

void Send(cReceiverLink& link, const char* command) {
    VisaWrite(link, Text(command));
}

const cChannelMeasSettings* FirstChannel(const cMeasSettings& settings) {
    if (settings.ChannelCount() > 0) return &settings.GetChannelMeasSetting(1);
    ReportPlain(QStringLiteral("No channel 1 in the settings: its commands are not sent"));
    return nullptr;
}

const char* BandwidthCommand(double frequency_kHz) {
    if (frequency_kHz < 150) return scpi::kBandwidth200Hz;
    if (frequency_kHz > 30000) return scpi::kBandwidth120kHz;
    return scpi::kBandwidth9kHz;
}

}  // namespace

const LisnCommandTables& InitLisnCommandTables() {
    static const LisnCommandTables tables = [] {
        LisnCommandTables t;
        for (size_t i = 0; i < t.LisnTypeCommands.size(); ++i)
            t.LisnTypeCommands[i] = Text(scpi::kLisnTypePrefix) + Text(scpi::kLisnTypes[i]);
        for (size_t i = 0; i < t.LisnPhaseCommands.size(); ++i)
            t.LisnPhaseCommands[i] = Text(scpi::kLisnPhasePrefix) + Text(scpi::kLisnPhases[i]);
        for (size_t i = 0; i < t.LisnFilterCommands.size(); ++i)
            t.LisnFilterCommands[i] = Text(scpi::kLisnFilterPrefix) + Text(scpi::kLisnFilter[i]);
        return t;
    }();
    return tables;
}

void SendLisnSettings(cReceiverLink& link, const cMeasSettings& settings) {
    if (!ReceiverPresent(link)) return;
    const LisnCommandTables& t = InitLisnCommandTables();
    auto sendCode = [&](const auto& table, int32_t code, const char* what) {
        if (code < 0 || code >= static_cast<int32_t>(table.size())) {
            ReportPlain(
                QStringLiteral("Unknown LISN %1 code %2: not sent").arg(QLatin1String(what)).arg(code));
            return;
        }
        Send(link, table[static_cast<size_t>(code)]);
    };
    sendCode(t.LisnTypeCommands, settings.m_eLisnType, "type");
    sendCode(t.LisnPhaseCommands, settings.m_eLisnPhase, "phase");
    sendCode(t.LisnFilterCommands, settings.m_blnLisnFilter ? 1 : 0, "filter");
}

void BlockingWaitMs(int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetupScanMode(cMeasurementData& data, cReceiverLink& link, const cMeasSettings& settings,
                   const WaitMs& wait) {
    data.ElapsedSeconds = 0;
    data.OverloadFlag = false;
    if (!ReceiverPresent(link)) return;
    const ReceiverKind kind = link.ReceiverType;
    Send(link, kind == kReceiverKora || kind == kReceiverMelt ? scpi::kPresetCompatibleOff
                                                              : scpi::kPresetCompatibleRec);
    Send(link, scpi::kLoadFactory);
    Send(link, scpi::kResetClear);
    Send(link, scpi::kDisplayUpdateOn);
    Send(link, scpi::kSelectReceiver);
    Send(link, scpi::kUnitDbuv);
    if (kind != kReceiverKora) Send(link, Text(scpi::kInputTypePrefix) + Number(settings.Input_));
    SendLisnSettings(link, settings);
    Send(link, scpi::kFormatAscii);
    Send(link, scpi::kServiceRequestEnable);
    Send(link, scpi::kOperationEnable);
    Send(link, scpi::kFeedControlAlways);
    Send(link, scpi::kContinuousOff2);
    Send(link, scpi::kFrequencyModeCw);
    const int32_t duration = settings.GetMeasDuration_s();
    const int32_t longest = kind == kReceiverPirxOrDobna ? kLongestScanType3_s : kLongestScan_s;
    if (duration > longest) {
        Send(link, Text(scpi::kTimeDomainPrefix) + Number(longest) + Text(scpi::kSecondsSuffix));
        Send(link, scpi::kContinuousOn2);
    } else {
        Send(link, Text(scpi::kTimeDomainPrefix) + Str(static_cast<double>(duration) + 5) +
                       Text(scpi::kSecondsSuffix));
    }
    Send(link,
         Text(scpi::kSweepTimePrefix) + Number(settings.MeasTime_us()) + Text(scpi::kMicrosecondsSuffix));
    const cChannelMeasSettings* channel1 = FirstChannel(settings);
    if (channel1) {
        Send(link, Text(scpi::kCenterFrequencyPrefix) + Number(channel1->Frequency_kHz()) +
                       Text(scpi::kKilohertzSuffix));
    }
    Send(link, scpi::kCouplingDc);
    Send(link, scpi::kBandwidthAutoOff);
    if (channel1) Send(link, BandwidthCommand(channel1->Frequency_kHz()));
    Send(link, scpi::kDetectorPositive);
    Send(link, scpi::kQuestionableEnable);
    Send(link, scpi::kPowerEnable);
    Send(link, scpi::kUnitQuery);
    QString unit = Blanks(kUnitReplyBuffer);  // the reply is not used
    VisaRead(link, unit, kUnitReplyBytes);
    Send(link, scpi::kTraceTrace2);
    Send(link, scpi::kTrace2ModeWrite);
    Send(link, scpi::kDetector2Qpeak);
    if (settings.blnAttenuation) {
        Send(link, Text(scpi::kAttenuationPrefix) + Number(settings.Attenuation()));
    } else if (channel1) {
        // A limit below 25 dBuV would ask for a negative attenuation, which no
        // receiver takes: the least it can do is none.
        Send(link, Text(scpi::kAttenuationPrefix) + Str(std::max(channel1->Limit_dBuV - 25, 0.0)));
    }
    wait(kScanWaitMs);
    Send(link, scpi::kInitiate2);
}

void SetupClickMode(cMeasurementData& data, cReceiverLink& link, const WaitMs& wait) {
    // The Part's reset of ScanBuffer has nothing to do here: every fetch
    // starts from a fresh header buffer (Scan.cpp).
    data.OverloadFlag = false;
    if (!ReceiverPresent(link)) return;
    const cMeasSettings& s = data.g_MeasSettings;
    Send(link, scpi::kKeyLockOn);
    Send(link, scpi::kLoadFactory);
    Send(link, scpi::kResetOpc);
    wait(kClickModeResetWaitMs);
    Send(link, scpi::kSelectReceiverShort);
    Send(link, scpi::kUnitDbuvClick);
    Send(link, scpi::kPowerEnable);
    Send(link, scpi::kTracePointsLimit);
    Send(link, scpi::kTrace1ModeWrite);
    Send(link, scpi::kDetector1Positive);
    Send(link, scpi::kTrace2ModeWriteClick);
    Send(link, scpi::kDetector2QpeakClick);
    SendLisnSettings(link, s);
    Send(link, scpi::kCouplingDc);
    Send(link, scpi::kScanRangeCount);
    Send(link, scpi::kStartFrequency);
    Send(link, scpi::kStopFrequency);
    Send(link, Text(scpi::kScanTimePrefix) + Number(s.MeasTime_us()) + Text(scpi::kMicrosecondsSuffix));
    // In automatic mode reading the attenuation first sets it on the receiver
    // and takes back what the receiver made of it.
    const double attenuation = s.Attenuation();
    Send(link, Text(scpi::kScanAttenuationPrefix) + Str(attenuation) + Text(scpi::kDecibelSuffix));
    Send(link, scpi::kScanGainOff);
    Send(link, Text(scpi::kScanInputTypePrefix) + Number(s.Input_));
    Send(link, scpi::kFormatReal32);
    Send(link, scpi::kDisplayBottom);
    if (!s.blnQ47Mandatory) Send(link, scpi::kFrequencyModeClick);
    Send(link, scpi::kFeedControlClick);
    QString frequencies;
    for (const auto& channel : s.ChannelSettings) {
        if (!frequencies.isEmpty()) frequencies += QLatin1Char(',');
        frequencies += Number(channel->Frequency_kHz() * 1000);
    }
    Send(link, Text(scpi::kFeedDataPrefix) + frequencies);
    Send(link, scpi::kContinuousOff);
    Send(link, scpi::kContinuousOn2);
    Send(link, scpi::kInitiate2Immediate);
}

double SetReceiverAttenuation(cReceiverLink& link, const QString& text) {
    if (!ReceiverPresent(link)) return 0;
    Send(link, Text(scpi::kScanAttenuationPrefix) + text + Text(scpi::kDecibelSuffix));
    Send(link, scpi::kScanAttenuationQuery);
    QString reply = Blanks(kAttenuationReplyBytes);
    VisaRead(link, reply, kAttenuationReplyBytes);
    return ParseDecimal(reply);  // blanks (no reply) give 0
}

QStringList ReadErrorQueue(cReceiverLink& link) {
    QStringList errors;
    if (link.VisaSession == 0) return errors;
    for (int32_t i = 0; i < kErrorQueueMost; ++i) {
        Send(link, scpi::kErrorQuery);
        QString reply = Blanks(kErrorReplyBytes);
        VisaRead(link, reply, kErrorReplyBytes);
        reply = reply.trimmed();
        // "0,..." or "+0,...": the queue is empty. No answer ends the reading too.
        if (reply.isEmpty() || link.LinkFault != 0) break;
        const qsizetype comma = reply.indexOf(QLatin1Char(','));
        const QString code = (comma >= 0 ? reply.left(comma) : reply).trimmed();
        if (code == QLatin1String("0") || code == QLatin1String("+0")) break;
        errors << reply;
    }
    return errors;
}

bool ReadOverloadEvent(cReceiverLink& link) {
    if (link.VisaSession == 0) return false;
    Send(link, scpi::kPowerEventQuery);
    QString reply = Blanks(kOverloadReplyBytes);
    VisaRead(link, reply, kOverloadReplyBytes);
    // Only one integer is this question's answer: a late answer of another
    // question ("1" of "*OPC?" comes with more, a block with '#') is no overload.
    const std::optional<int64_t> value = IntegerReply(reply.toLatin1());
    return value && *value != 0;
}

double cReceiverAttenuation::SetReceiverAttenuation(double attenuation_dB) {
    return tarvex::SetReceiverAttenuation(m_link, Number(attenuation_dB));
}

}  // namespace tarvex
