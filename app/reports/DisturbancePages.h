#pragma once
// The disturbance pages of the detailed report: after the results page, the
// channel's disturbances three to a page, each with its text block (type,
// duration, the separation to the next one, the rule used) and a graph of the
// PK and QP samples around it read back from the channel's sample files. In
// "Exceptions Only" mode only the disturbances an exception rule was used
// for; with repetitive igniters that mode lists the two critical ones.
#include <QRectF>
#include <QString>
#include <cstdint>
#include <vector>

#include "reports/ReportTexts.h"

class QPainter;

namespace tarvex {

class cMeasurementData;
class cResultBuffer;
class IReportDocument;
class IWaitWindow;

struct DisturbancePagesInput {
    int32_t channel = 0;          // 1..4; below 1 nothing is printed
    ReportHeader header;          // as the report window shows it (edits included)
    QString measStartText;        // MeasStartText
    double limit_dBuV = 0;        // the channel's limit L
    double exactMeasTime_us = 0;  // sample period
    int32_t fdType = 0;           // m_FDType
    bool repetitiveIgniters = false;
    bool exceptionsOnly = false;
    PageNumbering numbering;  // the report's own: "Page 2", "Page 3", ...
    // The time per division between the start and end times ("/0.0500 s"):
    // the printed page's; in the detail window it read as a stray fraction.
    bool timePerDivision = true;
};

// The pages of a disturbance report for `count` printed disturbances: three
// to a page, and a new page after every third (also after the last).
int32_t DisturbancePageCount(std::size_t count);

// Page geometry (twips).
namespace disturbance_page {
inline constexpr double kGraphLeft = 2400;
inline constexpr double kGraphRight = 10000;
inline constexpr double kFirstTop = 2100;
inline constexpr double kPitch = 3600;   // from one disturbance to the next
inline constexpr double kHeight = 3000;  // 100 dB
inline constexpr double kTwipsPerDb = 30;
inline constexpr double kStep = 7.6;  // one of 1000 drawing steps
inline constexpr int kSteps = 1000;
inline constexpr int kPreTrigger = 100;  // samples before the start when there are enough
// The text block of a disturbance starts at this x, halfway down its graph.
inline constexpr double kTextLeft = 240;
inline constexpr double kTextTop = 3600;
inline constexpr double kTextWidth = 1800;   // up to the level labels
inline constexpr double kLabelRight = 2340;  // level labels end here
}  // namespace disturbance_page

// The font of the text blocks and page headers.
double DisturbanceTextPoints();

// The header lines of a disturbance page.
void PrintPageHeader(QPainter& p, double pageWidth, const ReportHeader& header, const QString& measStartText);

// Prints the pages onto `doc`, whose current page is empty. Shows progress
// in `wait` (may be null) and lets events run at a bounded interval; returns
// false when the user aborted there.
bool PrintDisturbancePages(IReportDocument& doc, cResultBuffer& buffer, const DisturbancePagesInput& in,
                           IWaitWindow* wait = nullptr);

// The input of channel `channel` from the measurement's settings, with an
// empty header (for views that show a disturbance without its page).
DisturbancePagesInput DisturbanceInput(const cMeasurementData& data, int32_t channel);

// One disturbance `index` (0-based) as a disturbance page shows it in its
// first place: the text block, the frame with its grid and labels, the
// limit line and the PK and QP traces around it, in twips on `p`. The
// detail view of the window's disturbance list draws with it.
void PaintDisturbance(QPainter& p, cResultBuffer& buffer, const DisturbancePagesInput& in, int32_t index);
// The part of the page PaintDisturbance draws on (twips).
QRectF DisturbanceArea();

// The disturbances a print lists, in order (0-based indices).
std::vector<int32_t> PrintedDisturbances(const cResultBuffer& buffer, bool exceptionsOnly,
                                         bool repetitiveIgniters);

}  // namespace tarvex
