#pragma once
// The summary report of a four-channel measurement: the report header, the
// test conditions and one column per channel (UpdateForm), and the rule that
// moves its page on the screen.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "reports/ReportTexts.h"

namespace tarvex {

class cMeasurementData;

struct cSummaryReport {
    struct Column {
        QString frequency;
        uint32_t color = 0;  // frame of the frequency, 0x00BBGGRR
        QString clicks10, clicks10_20, clicks20, clickRate, contDist, limit, lq, clicksAboveLq;
        QString percent = QStringLiteral("-");     // row 17 "Clicks > Lq [%]"
        QString maxAllowed = QStringLiteral("-");  // row 18, channels 3 and 4 only
        QString row19, row20;                      // fridge rules and the 600 ms rule (or igniter figures)
        QString correction, pkMargin;
        QString result = QStringLiteral("Invalid");
        bool passed = false;
        bool valid = false;  // the channel holds a result
    };

    ReportHeader header;
    QString DateLab;
    QString duration, lisnPhase, attenuation, overload;
    // What the verdicts stand on: "Channel 1 (150 kHz): sentence", one a line.
    QStringList notes;
    // Row captions that change with the settings.
    QString shortCaption = QStringLiteral("Clicks ( <= 10 ms )");
    QString midCaption = QStringLiteral("Clicks ( > 10 ms <= 20 ms )");
    QString clickRateCaption = QStringLiteral("Click Rate [1/min] ");  // may hold a line break
    QString row19Caption = QStringLiteral("Fridge Rules");
    QString row20Caption = QStringLiteral("600 ms Rule used ");
    std::array<Column, 4> columns;
};

// UpdateForm: every field from the settings and the four channels' test
// results. A channel without a result buffer, without settings or without a
// valid result keeps "-" and "Invalid" instead of stopping the report.
cSummaryReport UpdateSummaryReport(const cMeasurementData& data);

// Moving the summary page with the mouse (all values in twips): the page's
// top, and the pointer's y on the page when the drag started or last moved.
class cPageDrag {
public:
    void Press(double y);
    // `formHeight` and `pageHeight` as the window shows them now.
    void Move(double y, double formHeight, double pageHeight);
    void Release() { m_dragging = false; }
    double Top() const { return m_top; }
    bool Dragging() const { return m_dragging; }

private:
    double m_top = 0;
    double m_recordedY = 0;
    bool m_dragging = false;
};

}  // namespace tarvex
