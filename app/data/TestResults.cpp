/*
 * Resets one channel's evaluation results and turns its verdict and qualifiers into the words
 * shown beside it: the bare status, the status with the first qualifier's label, and each
 * qualifier's note.
 */
#include "data/TestResults.h"

#include <QStringList>

namespace tarvex {

// Leaves m_ChannelMeasSettings and m_ClickrateFD as they were; of the arrays, only the route flags
// are cleared.
void cTestResults::initialize(int32_t lngChannelNumber) {
    m_blnValid = false;
    m_blnFinal = false;
    m_strDataWarning.clear();
    m_Qualifiers.clear();
    m_lng_Clicks10ms = 0;
    m_lng_Clicks10_20ms = 0;
    m_lng_Clicks20ms = 0;
    m_lng_ContDist = 0;
    m_dbl_ClickRate = 0;
    m_dbl_Lq = 0;
    m_lngDurationInSec = 0;
    m_lngClicksLqNumber = 0;
    m_dblClicksLqPrcnt = 0;
    m_blnClicksLqIsMaximum = false;
    m_blnOverloadOccured = false;
    m_blnMisrepresent = false;
    m_blnRule600Used = false;
    m_lngNumFridgeRules = 0;
    m_blnRepetetiveIgniters = false;
    m_dblLongestDurationOfClick = 0;
    m_dblShortestDurationOfSeparation = 0;
    m_dblCorrection = 0;
    m_EvalRoute.fill(false);
    m_lngChannelNumber = lngChannelNumber;
    // The verdict starts as PASSED, but m_blnValid stays false, so IsReportable is false until an
    // evaluation sets it.
    m_eTestStatus = kStatusPassed;
}

QString cTestResults::GetStatusString() const {
    // kStatusUndecided falls through to "FAILED" just as kStatusFailed does.
    if (m_eTestStatus == kStatusNoData) return QStringLiteral("No data");
    return m_eTestStatus == kStatusPassed ? QStringLiteral("PASSED") : QStringLiteral("FAILED");
}

bool cTestResults::HasQualifier(const QString& code) const {
    // Codes are compared exactly and case-sensitively; an empty list gives false.
    return std::any_of(m_Qualifiers.begin(), m_Qualifiers.end(),
                       [&](const VerdictQualifier& q) { return q.code == code; });
}

QString cTestResults::QualifiedStatusString() const {
    // IsQualified implies a non-empty list, so front() below always has a qualifier.
    if (!IsQualified()) return GetStatusString();
    // The most pressing one names it; the notes say every one.
    return GetStatusString() + QStringLiteral(" (") + m_Qualifiers.front().label + QLatin1Char(')');
}

QStringList cTestResults::QualifierNotes() const {
    // Notes come in stored order, without checking IsReportable; no qualifiers give an empty list.
    QStringList notes;
    for (const VerdictQualifier& q : m_Qualifiers)
        notes << q.note;
    return notes;
}

}  // namespace tarvex
