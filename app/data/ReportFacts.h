#pragma once
// The report facts of a loaded measurement file: the texts its header gives
// for the report window's fields and the main window's result labels of the
// channel. Filled by the loader, shown by the windows later.
#include <QString>
#include <utility>
#include <vector>

namespace tarvex {

struct cReportFacts {
    // Report header fields.
    QString Company_name, Device_name, operator_name, OperatingCond, comment;
    QString MeasStartText;  // time of the beginning of the measurement
    // Report fields.
    QString Limit;  // with its unit, e.g. "66 [dBuV]"
    QString Lq;
    QString Ex600YesNo;
    QString RefRule_Number;
    QString Print_short, Print_mid, Print_long;
    QString Print_Lq, Print_LqPer;
    QString print_cont;
    QString Overload_YesNo, Overload_New;
    QString MeasFrequ;  // with its unit
    QString Duration;
    QString ClickRate;
    QString lblCorrection;  // current settings, not the file
    QString lblPkMargin_;
    QString Result;             // "RESULT" text of the file
    bool ResultPassed = false;  // RepWinResultLabel: "PASSED" in green, else "FAILED" in red
    // Result labels of the main window (both rows show the same text).
    QString lblLq_, lblClicks_, lblClicksGreateLq_, lblClicksGreateLqPC_, lblContDist_, lblClickRate_;

    // Every header line of the file in order: label (without " :" and the
    // blank) and the text after it. Used by tarvex-cli info.
    std::vector<std::pair<QString, QString>> Lines;
    bool Loaded = false;
};

}  // namespace tarvex
