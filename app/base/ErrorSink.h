#pragma once
// The one sink for unexpected errors. Handlers hand it a report and carry on;
// it shows nothing. Each report is also appended, with a timestamp, to a log
// file in the user's state folder so a lab can diagnose a failed run.
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <type_traits>

#include "base/MsgStyle.h"

namespace tarvex {

struct ErrorReport {
    QString text;
    int32_t style = kMsgOkCancel;
    QString title;
};

// An error raised inside a routine and caught by its handler.
class AppError : public std::runtime_error {
public:
    AppError(long errorNumber, const QString& errorDescription, const QString& errorSource = {})
        : std::runtime_error(errorDescription.toStdString()),
          number(errorNumber),
          description(errorDescription),
          source(errorSource) {}
    long number;
    QString description;
    QString source;
};

// Application error number raised for a failed VISA status.
inline constexpr long kVisaErrorNumber = 2000;

void ReportError(const QString& text, int32_t style, const QString& title);

// Runs one step of a routine that expects trouble (a receiver, file or graph
// call): an exception goes to the sink through `report`, the caller's report
// shape, and the caller goes on with its next step. `report` takes the
// description, or the error number (0 for a library exception) and the
// description. False when the step failed. This is the one step wrapper:
// statements that cannot fail run bare.
template <class Report, class Step>
bool RunStep(Report&& report, Step&& step) {
    auto tell = [&report](long number, const QString& description) {
        if constexpr (std::is_invocable_v<Report&, long, const QString&>) {
            report(number, description);
        } else {
            (void)number;
            report(description);
        }
    };
    try {
        step();
        return true;
    } catch (const AppError& e) {
        tell(e.number, e.description);
    } catch (const std::exception& e) {
        tell(0, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// The shapes handlers use.
inline void IgnoreError(const QString&) {}                        // Stop's clean-up: nothing shown
void ReportPlain(const QString& description);                     // description, 1, "ERROR"
void ReportNumberAndLine(long number, long line);                 // "n line", 1, "ERROR"
void ReportSource(const QString& source);                         // source, 1, "ERROR"
void ReportVisaInitFailure();                                     // fixed text, 16, "Error"
void ReportVisaName(const QString& name);                         // VISA name, 16, "Error"
void ReportNumberBlock(long number, const QString& description);  // 48, "Error"
void ReportFullBlock(long number, const QString& description, const QString& sourceName,
                     long lineLabel);  // 16, "Error!"
// Builds the text of the full block; the end graph appends status lines to it.
QString FullBlockText(long number, const QString& description, const QString& sourceName, long lineLabel);

// Path of the log file (state folder, or the cache folder when there is none).
QString ErrorLogPath();

// Tests watch the sink through this hook; nullptr removes it.
using ReportObserver = std::function<void(const ErrorReport&)>;
void SetReportObserver(ReportObserver observer);

}  // namespace tarvex
