/*
 * Produces the reports' texts. It copies the five header strings between the settings and
 * ReportHeader, builds page labels, and rounds numbers half to even before printing them. It also
 * picks captions by edition (fdType 1 for Ed. 5), by click-rate type and by LISN settings. The
 * functions are independent and keep no state.
 */
#include "reports/ReportTexts.h"

#include <charconv>
#include <cmath>

#include "base/Numbers.h"
#include "settings/MeasSettings.h"

namespace tarvex {

ReportHeader HeaderOf(const cMeasSettings& s) {
    return {s.m_strRH_CompanyName, s.m_strRH_DeviceName, s.m_strRH_Operator, s.m_strRH_OpCond,
            s.m_strRH_Comment};
}

void StoreHeader(const ReportHeader& h, cMeasSettings& s) {
    s.m_strRH_CompanyName = h.company;
    s.m_strRH_DeviceName = h.device;
    s.m_strRH_Operator = h.operatorName;
    s.m_strRH_OpCond = h.opCond;
    s.m_strRH_Comment = h.comment;
}

QString PageNumbering::Label(int32_t pageOfReport) const {
    // Channel 0 means the report is numbered on its own. Otherwise first shifts the report's page
    // into the document: first 5, page 2 and total 12 give "page 6 of 12".
    if (channel == 0) return QStringLiteral("Page ") + QString::number(pageOfReport);
    return QStringLiteral("Channel %1 \u00b7 page %2 of %3")
        .arg(channel)
        .arg(first + pageOfReport - 1)
        .arg(total);
}

QString FormatMs1(float value) {
    // NaN and infinities skip the rounding and go through the general formatter.
    if (!std::isfinite(value)) return FormatShortest(value);
    // Rounded as the disturbance table and tarvex-cli list round a duration
    // (half to even), never cut: 11.9993 ms is 12, not 11.9.
    const double rounded = RoundHalfEven(static_cast<double>(value), 1);
    char buf[64];
    // Fixed notation: a four-hour disturbance (1.44e7 ms) keeps its digits.
    const auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    // A small negative value that rounds to zero prints as "-0" and is shown as "0".
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

QString DisturbanceTypeText(int32_t code, int32_t fdType) {
    const bool ed5 = fdType == 1;
    switch (code) {
        case 0:
            return ed5 ? QStringLiteral("Click (< 10ms)") : QStringLiteral("Click (<= 10ms)");
        case 1:
            return ed5 ? QStringLiteral("Click (10ms, <= 20ms)") : QStringLiteral("Click (> 10ms, <= 20ms)");
        case 2:
            return QStringLiteral("Click (> 20ms, <= 200ms)");
        case 3:
            return QStringLiteral("Continuous Dist.");
        case 4:
            return QStringLiteral("Click > 20ms");
        default:
            return QString();
    }
}

QString ShortClicksCaption(int32_t fdType) {
    return fdType == 1 ? QStringLiteral("Clicks ( < 10 ms )") : QStringLiteral("Clicks ( <= 10 ms )");
}

QString MidClicksCaption(int32_t fdType, bool summary) {
    if (fdType == 1)
        return summary ? QStringLiteral("Clicks ( 10 ms <= 20 ms )")
                       : QStringLiteral("Clicks ( 10 ms, <= 20 ms )");
    return summary ? QStringLiteral("Clicks ( > 10 ms <= 20 ms )")
                   : QStringLiteral("Clicks ( > 10 ms, <= 20 ms )");
}

QString ClickRateCaption(int32_t nType) {
    switch (nType) {
        case 1:
            return QStringLiteral("Click Rate per Minute (user-defined)");
        case 2:
            return QStringLiteral("Switching Operations per Minute (user-defined)");
        case 3:
            return QStringLiteral("Switching Operations per Minute");
        default:
            return QStringLiteral("Click Rate per Minute");
    }
}

QString LisnPhaseText(int32_t lisnType, int32_t lisnPhase) {
    if (lisnType == 0) return QStringLiteral("-");
    // A phase outside 0..3 gives "-" and never indexes past the table.
    static const char* const names[] = {"N", "L1", "L2", "L3"};
    return lisnPhase >= 0 && lisnPhase <= 3 ? QString::fromLatin1(names[lisnPhase]) : QStringLiteral("-");
}

QString Decimals(double value, int decimals) {
    // Half to even, as every rounding of the program; never "-0.00".
    double r = RoundHalfEven(value, decimals);
    // A rounded negative zero compares equal to 0 and is replaced by plain 0; NaN also becomes 0.
    // With decimals 2, -0.001 prints "0.00".
    if (r == 0 || std::isnan(r)) r = 0;
    return FormatFixed(r, decimals);
}

QString PercentText(double percent) {
    const QString text = FormatShortest(percent);
    // The comparison uses the formatted text, so the cap applies to what would be shown. 100
    // itself stays as it is formatted.
    return ParseDecimal(text) > 100 ? QStringLiteral("100") : text;
}

}  // namespace tarvex
