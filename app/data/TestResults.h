#pragma once
// The evaluation outcome of one channel: class counts, click rate, Lq, clicks
// above Lq, exception-rule figures, verdict, decision route and the click rates
// of the flow diagram. Each cResultBuffer owns one as m_TestResults.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/MeasSettings.h"

namespace tarvex {

// Verdict codes of m_eTestStatus.
// kStatusNoData: too little was measured for a verdict (no samples, or less
// than kLeastDataSeconds of them); never shown as PASSED or FAILED.
enum TestStatus : int32_t { kStatusUndecided = 0, kStatusFailed = 1, kStatusPassed = 2, kStatusNoData = 3 };

// Less data time than this gives no verdict.
inline constexpr double kLeastDataSeconds = 1.0;

// A fact about the data behind a verdict that the verdict alone does not
// say (too short an observation, a level above L from the start, a run cut
// short). It stands beside the verdict and never changes it.
struct VerdictQualifier {
    QString code;   // "observation_incomplete", "above_limit_at_start", "short_run"
    QString label;  // the word or two beside the verdict, which has little room: "short run"
    QString title;  // its name where there is room: "Observation incomplete"
    QString note;   // the sentence that says what and how much
};

// The codes, as the JSON output and the tests name them.
inline constexpr char kQualifierObservation[] = "observation_incomplete";
inline constexpr char kQualifierAboveLimit[] = "above_limit_at_start";
inline constexpr char kQualifierShortRun[] = "short_run";

class cTestResults {
public:
    // Route flags copied from the evaluation (indices 0..44; index 45 of the
    // evaluation's array is never used) and the four flow-diagram click rates.
    static constexpr std::size_t kRouteFlags = 45;
    static constexpr std::size_t kClickrates = 4;

    int32_t m_lng_Clicks10ms = 0;
    int32_t m_lng_Clicks10_20ms = 0;
    int32_t m_lng_Clicks20ms = 0;
    int32_t m_lng_ContDist = 0;
    double m_dbl_ClickRate = 0;
    double m_dbl_Lq = 0;
    int32_t m_lngDurationInSec = 0;
    int32_t m_lngClicksLqNumber = 0;
    double m_dblClicksLqPrcnt = 0;        // percentage, or the maximum allowed number (below)
    bool m_blnClicksLqIsMaximum = false;  // m_dblClicksLqPrcnt holds the maximum allowed number
    bool m_blnOverloadOccured = false;
    bool m_blnMisrepresent = false;
    bool m_blnRule600Used = false;
    int32_t m_lngNumFridgeRules = 0;
    bool m_blnRepetetiveIgniters = false;
    double m_dblLongestDurationOfClick = 0;
    double m_dblShortestDurationOfSeparation = 0;
    double m_dblCorrection = 0;
    cChannelMeasSettings m_ChannelMeasSettings;
    TestStatus m_eTestStatus = kStatusPassed;
    bool m_blnValid = false;
    // Written by the final analysis (not the live check, whose figures are
    // provisional): only such results may be reported.
    bool m_blnFinal = false;
    // Why there is no verdict ("No data: ..."); empty otherwise.
    QString m_strDataWarning;
    // What the final analysis found about the data behind the verdict, in a
    // fixed order; empty for a plain verdict and for provisional figures.
    std::vector<VerdictQualifier> m_Qualifiers;
    // A final verdict on real data: what reports and files may show.
    bool IsReportable() const { return m_blnValid && m_blnFinal && m_eTestStatus != kStatusNoData; }
    bool HasQualifier(const QString& code) const;
    // A verdict with something beside it: shown with it, never bare.
    bool IsQualified() const { return IsReportable() && !m_Qualifiers.empty(); }
    // A verdict on less data than the run was asked for.
    bool OnShortRun() const { return IsReportable() && HasQualifier(QLatin1String(kQualifierShortRun)); }
    // The words beside the verdict: "PASSED (short run)", after the first
    // (most pressing) qualifier; the plain status string for an unqualified verdict.
    QString QualifiedStatusString() const;
    // Every qualifier's sentence, in order.
    QStringList QualifierNotes() const;

    // Resets the object for a channel. The settings copy and the click rates
    // are kept; the verdict starts as PASSED while m_blnValid is false.
    void initialize(int32_t lngChannelNumber);

    // Copies route flags 0..44. Takes any indexable range of flags (bool or
    // 16-bit); a shorter range copies what it has, so nothing is read past it.
    template <class Range>
    void SetEvalRoute(const Range& route) {
        const std::size_t n = std::min<std::size_t>(kRouteFlags, std::size(route));
        for (std::size_t i = 0; i < n; ++i)
            m_EvalRoute[i] = static_cast<bool>(route[i]);
    }
    // Copies click rates 0..3 (same rule for shorter ranges).
    template <class Range>
    void SetClickrateFD(const Range& rates) {
        const std::size_t n = std::min<std::size_t>(kClickrates, std::size(rates));
        for (std::size_t i = 0; i < n; ++i)
            m_ClickrateFD[i] = static_cast<double>(rates[i]);
    }

    // "PASSED" when m_eTestStatus is kStatusPassed, "No data" for
    // kStatusNoData, otherwise "FAILED".
    QString GetStatusString() const;

    int32_t GetChannelNumber() const { return m_lngChannelNumber; }
    const std::array<bool, kRouteFlags>& GetEvalRoute() const { return m_EvalRoute; }
    const std::array<double, kClickrates>& GetClickrateFD() const { return m_ClickrateFD; }

    // CreateReport and the report window come with the reports.

private:
    int32_t m_lngChannelNumber = 0;
    std::array<bool, kRouteFlags> m_EvalRoute{};
    std::array<double, kClickrates> m_ClickrateFD{};
};

}  // namespace tarvex
