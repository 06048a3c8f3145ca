#pragma once
// Everything that describes one click-rate measurement.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvex {

class cRegistryStore;

// One measurement channel.
class cChannelMeasSettings {
public:
    double Limit_dBuV = 0;
    double dblChannelCorrection = 0;
    double dblPkMargin = 0;
    bool blnActive = true;
    int32_t lngIndex = 0;

    double Frequency_kHz() const { return m_Frequency_kHz; }
    void SetFrequency_kHz(double f) { m_Frequency_kHz = f; }
    // 0x00BBGGRR; setting it recomputes ColorDark.
    uint32_t Color() const { return m_Color; }
    void SetColor(uint32_t color);
    uint32_t ColorDark() const { return m_ColorDark; }
    // "150 kHz", "1.4 MHz", "500 Hz".
    QString Frequency_String() const;

    void CopyFrom(const cChannelMeasSettings& source);
    bool IsEqual(const cChannelMeasSettings& source) const;

    // Each of the three colour bytes moved by `amount`, clamped at 255; a byte
    // that would go below 0 keeps its value. The fourth byte is 0.
    static uint32_t ShiftColor(uint32_t color, int32_t amount);

private:
    double m_Frequency_kHz = 0;
    uint32_t m_Color = 0;
    uint32_t m_ColorDark = 0;
};

// The receiver exchange behind the automatic attenuation: sends the value and
// returns what the receiver reports back (0 when the exchange fails).
class IReceiverAttenuation {
public:
    virtual ~IReceiverAttenuation() = default;
    virtual double SetReceiverAttenuation(double attenuation_dB) = 0;
};

// Channel defaults by channel number 1..4.
struct ChannelDefault {
    double frequency_kHz;
    uint32_t color;
    double limit_dBuV;
};
ChannelDefault DefaultChannel(int32_t channel, bool denanLaw);

class cMeasSettings {
public:
    cMeasSettings() = default;
    cMeasSettings(const cMeasSettings&) = delete;  // copies go through CopyFrom, as the program's rules say
    cMeasSettings& operator=(const cMeasSettings&) = delete;

    // 1-based collection; item i has lngIndex i.
    std::vector<std::unique_ptr<cChannelMeasSettings>> ChannelSettings;

    int32_t Duration_h = 0;
    int32_t Duration_m = 0;
    int32_t Duration_s = 0;
    bool TestDurationType = false;  // true: ends by time; false: by number of clicks
    int32_t TestDurationNoClicks = 0;
    bool blnAttenuation = false;  // true: manual attenuation
    double Correction = 0;
    int32_t Input_ = 0;
    bool MCM = false;
    bool MCM_av = false;
    bool blnQ47Mandatory = false;
    int32_t m_ClicksEnd = 0;  // 0: 150 kHz AND 500 kHz, 1: OR
    int32_t N_Type = 0;       // 0 measuring, 1 manually, 2 counting switching operations
    double FactorF = 0;
    int32_t lngSwitchingOperations = 0;
    bool m_blnUseAlterAnalMeasTime = false;
    int32_t m_Interpretation = 0;
    int32_t m_lngInterpretation2 = 0;
    QString m_strRH_CompanyName, m_strRH_DeviceName, m_strRH_Operator, m_strRH_OpCond, m_strRH_Comment;
    QString m_strReportPath, m_strReportName, m_strReportNameTmp;
    int32_t m_eLisnType = 0;   // 0 Off, 1 Pelor, 2 Tessin, 3 Varuk / Omdal, 4 Grint
    int32_t m_eLisnPhase = 0;  // 0 N, 1 L1, 2 L2, 3 L3
    bool m_blnLisnFilter = false;
    bool m_ForceFFS = false;
    bool m_NoLiveAnalysis = false;
    bool m_blnRepetitiveIgniters = false;
    int32_t m_FDType = 0;  // 0 Ed. 6, 1 Ed. 5, 2 Ed. 7
    bool m_blnDenanLaw = false;

    double MeasTime_us() const { return 500.0; }
    double ExactMeasTime_us() const;
    void SetExactMeasTime_us(double v) { m_ExactMeasTime_us = v; }
    double AlterAnalysisMeasTime_us() const { return m_AlterAnalysisMeasTime_us; }
    void SetAlterAnalysisMeasTime_us(double v) { m_AlterAnalysisMeasTime_us = v; }
    double dblUserDefinedClickRate() const { return m_UserDefinedClickRate; }
    void SetdblUserDefinedClickRate(double v) { m_UserDefinedClickRate = v; }
    // Manual value, or the automatic one (asks the receiver every time). Only
    // the places that set the receiver from the settings call this.
    double Attenuation() const;
    // The value held, without a receiver exchange: the manual value, or the
    // automatic value the receiver last reported for the current limits (the
    // computed one when it has not been asked). Copies, comparisons and the
    // store use this.
    double HeldAttenuation() const;
    void SetAttenuation(double v) { m_ManualAttenuation = v; }

    // The automatic value before the receiver sees it: smallest limit less
    // corrections, minus 20 dB, not below 0.
    double CalcAutoAttenuation() const;

    // The receiver used by the automatic attenuation; not owned, not copied.
    void SetReceiver(IReceiverAttenuation* receiver) { m_Receiver = receiver; }

    void CopyFrom(const cMeasSettings& source);
    bool IsEqual(const cMeasSettings& source) const;
    // 1-based; throws std::out_of_range outside 1..count (a caller error).
    cChannelMeasSettings& GetChannelMeasSetting(int32_t index);
    const cChannelMeasSettings& GetChannelMeasSetting(int32_t index) const;
    int32_t ChannelCount() const { return static_cast<int32_t>(ChannelSettings.size()); }
    int32_t GetMeasDuration_s() const { return Duration_h * 3600 + Duration_m * 60 + Duration_s; }
    void SetToDefault();

    // Appends channel `n` (1..4) with its default frequency, colour and limit.
    cChannelMeasSettings& AddDefaultChannel(int32_t n, bool denanLaw);
    // Trims the channel list to `count` channels or pads it with defaults.
    void ResizeChannels(int32_t count);

    // The evaluation interpretation that goes with an edition code: 1 for
    // Ed. 7, 2 for Ed. 5 and Ed. 6.
    static int32_t InterpretationOf(int32_t fdType) { return fdType == 2 ? 1 : 2; }
    // Under interpretation 2 in four-channel mode, channels 3 and 4 take
    // channel 2's click rate and click total.
    bool FollowsChannel2(int32_t channel) const { return m_Interpretation == 2 && MCM && channel > 2; }

    // Store persistence (MeasSettingsStore.cpp).
    bool SerializeMeasSettings(cRegistryStore& store) const;
    // `commandLine` is the program's command line (arguments joined by blanks).
    bool DeSerializeMeasSettings(cRegistryStore& store, const QString& commandLine = {});

private:
    void ApplyCommandLine(const QString& commandLine);
    cChannelMeasSettings& AddChannel(int32_t index);

    double m_ManualAttenuation = 0;
    double m_UserDefinedClickRate = 0;
    double m_ExactMeasTime_us = 491.699;
    double m_AlterAnalysisMeasTime_us = 0;
    IReceiverAttenuation* m_Receiver = nullptr;
    // The last automatic exchange: the value asked for and the value reported.
    mutable double m_AutoAsked = -1;
    mutable double m_AutoReported = 0;
};

// The tokens of a program command line that begin with "-" and that the
// settings do not take as an option ("-c s", "-m ri", among the tokens the
// program looks at), in their order.
QStringList UnknownCommandLineOptions(const QString& commandLine);

// "h:mm:ss" (one-digit hour) to seconds; the reading twin of FormatDuration.
int32_t ParseDuration(const QString& text);

// The program's version as "major.minor.revision".
QString ProgramVersion();

// The report folder a new store and "Reset Settings" start with: the
// receiver's documents folder on Windows, the user's documents folder elsewhere.
QString DefaultReportPath();

}  // namespace tarvex
