#pragma once
// Printing a report from a window: the output preparation (printer, or a PDF
// file named through the name dialog), the document on the chosen device,
// the wait window with Abort while the pages are drawn.
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace tarvex {
class IReportDocument;
class IWaitWindow;
}  // namespace tarvex

namespace tarvex::ui {

struct ReportContext;

enum class PrintOutcome { Cancelled, Printed, Aborted, Failed };

// `paint` draws the pages, telling `wait` its progress, and returns false
// when the user aborted; an aborted PDF is removed, an aborted print job
// cancelled. The wait window with its progress and Abort appears once the
// drawing has taken half a second (a short report does not flash it).
// Failed: a message has said why (the name, the folder or the file with the
// system's reason). Printed: the context's status line says where the report went.
PrintOutcome PrintReport(const ReportContext& context, int32_t channel, QWidget* parent, const QString& title,
                         const std::function<bool(IReportDocument&, IWaitWindow& wait)>& paint);

// How long drawing runs before the wait window appears.
inline constexpr int kPrintWaitAfterMs = 500;

}  // namespace tarvex::ui
