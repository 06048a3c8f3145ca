/*
 * Defines the measurement settings object and the settings of each of its channels. The channels
 * are held as owned pointers and addressed by 1-based number. Defaults come from DefaultChannel
 * and SetToDefault. CopyFrom and IsEqual work on the effective attenuation and measurement time,
 * not only on the raw fields. Automatic attenuation is asked of the receiver in Attenuation(), and
 * that exchange is cached so that HeldAttenuation can repeat its result without a new one.
 */
#include "settings/MeasSettings.h"

#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

#include "base/Numbers.h"

namespace tarvex {

namespace {
// Amount added to each colour byte to derive a channel's dark colour in SetColor.
constexpr int32_t kDarkShift = -95;
}

// Gives the default frequency, colour and limit for channels 1 to 4. Any other number throws
// out_of_range. Only channel 2 depends on denanLaw: 550 kHz instead of 500.
ChannelDefault DefaultChannel(int32_t channel, bool denanLaw) {
    switch (channel) {
        case 1:
            return {150, 0xFF00FF, 66};
        case 2:
            return {denanLaw ? 550.0 : 500.0, 0x00FF80, 56};
        case 3:
            return {1400, 0x00FFFF, 56};
        case 4:
            return {30000, 0xFFFF00, 60};
        default:
            throw std::out_of_range("channel number outside 1..4");
    }
}

// Built from the three version macros of the build as "major.minor.patch".
QString ProgramVersion() {
    return QString::number(TARVEX_VERSION_MAJOR) + QLatin1Char('.') + QString::number(TARVEX_VERSION_MINOR) +
           QLatin1Char('.') + QString::number(TARVEX_VERSION_PATCH);
}

// Always ends with a separator, so a report file name can be appended directly.
QString DefaultReportPath() {
#ifdef _WIN32
    return QStringLiteral("C:\\Documents and Settings\\instrument\\My Documents\\");
#else
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home directory when the system reports no documents location.
    if (docs.isEmpty()) docs = QDir::homePath();
    return QDir::cleanPath(docs) + QLatin1Char('/');
#endif
}

// ---- channel ----

uint32_t cChannelMeasSettings::ShiftColor(uint32_t color, int32_t amount) {
    // Each of the three low bytes is shifted on its own; a byte that would pass 255 is set to 255.
    // With the dark shift of -95, a byte of 0xFF becomes 0xA0.
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int32_t b = static_cast<int32_t>((color >> shift) & 0xFF);
        if (255 - b < amount) {
            b = 255;
        } else if (b + amount >= 0) {
            b += amount;
        }
        result |= static_cast<uint32_t>(b) << shift;
    }
    return result;
}

void cChannelMeasSettings::SetColor(uint32_t color) {
    m_Color = color;
    // The dark colour is always recomputed from the new colour, so the two colours stay paired.
    m_ColorDark = ShiftColor(color, kDarkShift);
}

QString cChannelMeasSettings::Frequency_String() const {
    const double f = m_Frequency_kHz;
    // Worked cases: 0.5 gives "500 Hz", 1400 gives "1.4 MHz" and 3000000 gives "3 GHz". Exactly
    // 1000 stays "1000 kHz", because the MHz test is strict.
    if (f < 1) return FormatShortest(f * 1000) + QStringLiteral(" Hz");
    if (f >= 1000000) return FormatShortest(f / 1000000) + QStringLiteral(" GHz");
    if (f > 1000) return FormatShortest(f / 1000) + QStringLiteral(" MHz");
    return FormatShortest(f) + QStringLiteral(" kHz");
}

void cChannelMeasSettings::CopyFrom(const cChannelMeasSettings& s) {
    // SetColor is used instead of a plain copy so that the dark colour is derived again.
    SetColor(s.Color());
    m_Frequency_kHz = s.m_Frequency_kHz;
    blnActive = s.blnActive;
    Limit_dBuV = s.Limit_dBuV;
    dblChannelCorrection = s.dblChannelCorrection;
    lngIndex = s.lngIndex;
    dblPkMargin = s.dblPkMargin;
}

bool cChannelMeasSettings::IsEqual(const cChannelMeasSettings& s) const {
    return m_Color == s.m_Color && m_Frequency_kHz == s.m_Frequency_kHz && blnActive == s.blnActive &&
           Limit_dBuV == s.Limit_dBuV && dblChannelCorrection == s.dblChannelCorrection &&
           lngIndex == s.lngIndex && dblPkMargin == s.dblPkMargin;
}

// ---- measurement ----

double cMeasSettings::ExactMeasTime_us() const {
    // The alternative analysis time takes precedence. After it, multi-channel mode uses the stored
    // exact time and one-channel mode uses MeasTime_us().
    if (m_blnUseAlterAnalMeasTime) return m_AlterAnalysisMeasTime_us;
    if (MCM) return m_ExactMeasTime_us;
    return MeasTime_us();
}

double cMeasSettings::CalcAutoAttenuation() const {
    bool first = true;
    double smallest = 0;
    for (const auto& ch : ChannelSettings) {
        // Gives the lowest of limit minus channel correction minus overall correction over all
        // channels, less 20 dB, and never below 0. For limits 66, 56, 56 and 60 with no
        // corrections, the result is 56 - 20 = 36. With no channels it is 0.
        const double v = ch->Limit_dBuV - ch->dblChannelCorrection - Correction;
        if (first || v < smallest) smallest = v;
        first = false;
    }
    const double a = smallest - 20;
    return a < 0 ? 0 : a;
}

double cMeasSettings::Attenuation() const {
    if (blnAttenuation) return m_ManualAttenuation;
    const double value = CalcAutoAttenuation();
    // Without a receiver there is no exchange, which counts as a failed one.
    if (m_Receiver == nullptr) return 0;
    // The receiver reports what it took; the setting is that, rounded to whole decibels.
    const double reported = RoundHalfEven(m_Receiver->SetReceiverAttenuation(value));
    // Remembers what was asked and what came back, so HeldAttenuation can return the receiver's
    // value without another exchange.
    m_AutoAsked = value;
    m_AutoReported = reported < 0 ? 0 : reported;
    return m_AutoReported;
}

double cMeasSettings::HeldAttenuation() const {
    if (blnAttenuation) return m_ManualAttenuation;
    const double value = CalcAutoAttenuation();
    // The cached reply is used only while the computed value still equals the one last asked;
    // after a limit or correction change the new computed value is returned.
    return value == m_AutoAsked ? m_AutoReported : value;
}

cChannelMeasSettings& cMeasSettings::AddChannel(int32_t index) {
    ChannelSettings.push_back(std::make_unique<cChannelMeasSettings>());
    // The new channel is given the index passed in, so it need not match its position in the list.
    ChannelSettings.back()->lngIndex = index;
    return *ChannelSettings.back();
}

cChannelMeasSettings& cMeasSettings::GetChannelMeasSetting(int32_t index) {
    // Channel numbers are 1-based: 1 is the first element, and 0 or anything above the count
    // throws.
    if (index < 1 || index > ChannelCount())
        throw std::out_of_range("channel number outside the channel list");
    return *ChannelSettings[static_cast<size_t>(index - 1)];
}

const cChannelMeasSettings& cMeasSettings::GetChannelMeasSetting(int32_t index) const {
    // Forwards to the non-const overload to share its range check; the result is returned as
    // const.
    return const_cast<cMeasSettings*>(this)->GetChannelMeasSetting(index);
}

void cMeasSettings::CopyFrom(const cMeasSettings& s) {
    // Without this guard, clearing ChannelSettings below would destroy the source's own channels
    // before they are copied.
    if (&s == this) return;
    Duration_s = s.Duration_s;
    Duration_m = s.Duration_m;
    Duration_h = s.Duration_h;
    TestDurationNoClicks = s.TestDurationNoClicks;
    TestDurationType = s.TestDurationType;
    blnAttenuation = s.blnAttenuation;
    // The source's held attenuation becomes the manual value, so the target keeps the effective
    // attenuation even in automatic mode.
    m_ManualAttenuation = s.HeldAttenuation();
    Correction = s.Correction;
    Input_ = s.Input_;
    MCM = s.MCM;
    MCM_av = s.MCM_av;
    N_Type = s.N_Type;
    FactorF = s.FactorF;
    lngSwitchingOperations = s.lngSwitchingOperations;
    m_UserDefinedClickRate = s.m_UserDefinedClickRate;
    m_ClicksEnd = s.m_ClicksEnd;
    // The effective time is copied, which may be the alternative time or MeasTime_us(), not the
    // raw stored field.
    m_ExactMeasTime_us = s.ExactMeasTime_us();
    m_AlterAnalysisMeasTime_us = s.m_AlterAnalysisMeasTime_us;
    m_blnUseAlterAnalMeasTime = s.m_blnUseAlterAnalMeasTime;
    m_eLisnType = s.m_eLisnType;
    m_eLisnPhase = s.m_eLisnPhase;
    m_blnLisnFilter = s.m_blnLisnFilter;
    m_ForceFFS = s.m_ForceFFS;
    m_FDType = s.m_FDType;
    m_Interpretation = s.m_Interpretation;
    m_lngInterpretation2 = s.m_lngInterpretation2;
    m_NoLiveAnalysis = s.m_NoLiveAnalysis;
    m_blnRepetitiveIgniters = s.m_blnRepetitiveIgniters;
    m_blnDenanLaw = s.m_blnDenanLaw;
    // Channels are rebuilt as new objects, so the copy shares no channel with the source. The
    // report header texts, report name and report path are not among the copied fields.
    ChannelSettings.clear();
    for (const auto& ch : s.ChannelSettings) {
        ChannelSettings.push_back(std::make_unique<cChannelMeasSettings>());
        ChannelSettings.back()->CopyFrom(*ch);
    }
}

bool cMeasSettings::IsEqual(const cMeasSettings& s) const {
    if (Duration_s != s.Duration_s || Duration_m != s.Duration_m || Duration_h != s.Duration_h) return false;
    if (TestDurationNoClicks != s.TestDurationNoClicks || TestDurationType != s.TestDurationType)
        return false;
    // Effective values are compared, so two objects with different raw fields can still be equal
    // when their results match.
    if (blnAttenuation != s.blnAttenuation || HeldAttenuation() != s.HeldAttenuation()) return false;
    if (MeasTime_us() != s.MeasTime_us() || Correction != s.Correction || Input_ != s.Input_) return false;
    if (MCM != s.MCM || MCM_av != s.MCM_av || N_Type != s.N_Type || FactorF != s.FactorF) return false;
    if (lngSwitchingOperations != s.lngSwitchingOperations) return false;
    if (dblUserDefinedClickRate() != s.dblUserDefinedClickRate() || m_ClicksEnd != s.m_ClicksEnd)
        return false;
    if (ExactMeasTime_us() != s.ExactMeasTime_us()) return false;
    if (m_Interpretation != s.m_Interpretation || m_lngInterpretation2 != s.m_lngInterpretation2)
        return false;
    if (m_ForceFFS != s.m_ForceFFS || m_NoLiveAnalysis != s.m_NoLiveAnalysis) return false;
    if (m_blnRepetitiveIgniters != s.m_blnRepetitiveIgniters || m_blnDenanLaw != s.m_blnDenanLaw)
        return false;
    if (m_FDType != s.m_FDType) return false;
    // Compared over the source's channels; a target with fewer channels differs.
    for (int32_t i = 1; i <= s.ChannelCount(); ++i) {
        if (i > ChannelCount()) return false;
        if (!GetChannelMeasSetting(i).IsEqual(s.GetChannelMeasSetting(i))) return false;
    }
    return true;
}

cChannelMeasSettings& cMeasSettings::AddDefaultChannel(int32_t n, bool denanLaw) {
    // DefaultChannel is called before AddChannel, so a number outside 1..4 throws before anything
    // is appended.
    const ChannelDefault d = DefaultChannel(n, denanLaw);
    cChannelMeasSettings& ch = AddChannel(n);
    ch.SetFrequency_kHz(d.frequency_kHz);
    ch.SetColor(d.color);
    ch.Limit_dBuV = d.limit_dBuV;
    return ch;
}

void cMeasSettings::ResizeChannels(int32_t count) {
    // Shrinking drops channels from the end. Growing appends default channels numbered from the
    // current count plus one, using the current DenanLaw setting for channel 2.
    while (ChannelCount() > count)
        ChannelSettings.pop_back();
    while (ChannelCount() < count)
        AddDefaultChannel(ChannelCount() + 1, m_blnDenanLaw);
}

void cMeasSettings::SetToDefault() {
    ChannelSettings.clear();
    // MCM is read here and is not reset by this method. It decides between four default channels
    // and one.
    for (int32_t i = 1; i <= (MCM ? 4 : 1); ++i) {
        auto& ch = AddDefaultChannel(i, false);
        ch.blnActive = true;
        ch.dblChannelCorrection = 0;
        ch.dblPkMargin = 0;
    }
    m_ManualAttenuation = 10;
    Correction = 0;
    FactorF = 1.0;
    m_UserDefinedClickRate = 0;
    TestDurationType = true;
    Duration_h = 2;
    Duration_m = 0;
    Duration_s = 0;
    Input_ = 1;
    lngSwitchingOperations = 0;
    N_Type = 0;
    m_ClicksEnd = 1;
    m_Interpretation = 1;
    m_lngInterpretation2 = 0;
    m_strRH_CompanyName = QStringLiteral("Company Name");
    m_strRH_DeviceName = QStringLiteral("Device Name");
    m_strRH_Operator = QStringLiteral("Operator");
    m_strRH_OpCond = QStringLiteral("Operating Condition");
    m_strRH_Comment =
        QStringLiteral("Norvik Tarvex ") + ProgramVersion() +
        QStringLiteral("\r\nChange default entries for report header in Settings -> Report Header ... ");
    m_strReportName = QStringLiteral("TVX_TestReport_");
    m_strReportPath = DefaultReportPath();
    m_eLisnType = 0;
    m_eLisnPhase = 0;
    m_blnLisnFilter = false;
    m_NoLiveAnalysis = false;
    m_blnRepetitiveIgniters = false;
    m_blnDenanLaw = false;
    m_blnUseAlterAnalMeasTime = false;
    m_FDType = 2;
}

int32_t ParseDuration(const QString& text) {
    // Val: the leading number of a piece, 0 when there is none.
    auto val = [](const QString& piece) {
        return ToInt32HalfEven(ParseDecimal(QString(piece).replace(',', ' ')));
    };
    // Reads "h:mm:ss" by position: one hour digit, minutes at positions 2 and 3, and the last two
    // characters as seconds. For example, "2:05:30" gives 2·3600 + 5·60 + 30 = 7530 seconds.
    return val(text.mid(2, 2)) * 60 + val(text.left(1)) * 3600 + val(text.right(2));
}

}  // namespace tarvex
