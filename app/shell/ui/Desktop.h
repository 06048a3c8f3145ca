#pragma once
// The desktop program's start procedure (Main): single instance, the
// connection dialog, then the main window until EndProgram.
#include <functional>
#include <memory>

#include "run/ui/MeasurementWindow.h"

namespace tarvex {
class cProgramState;
class IMessages;
class IWaitWindow;
}  // namespace tarvex

namespace tarvex::ui {

struct DesktopHooks {
    // Runs once the main window is on screen (benchmarks and the screenshot
    // maker drive the program from here).
    std::function<void(MeasurementWindow&)> mainWindowShown;
};

// Main's steps from the connection dialog on: the dialog (its Start action
// run at once, unseen, on the receiver itself), then the main window, shown,
// with the menu items of a finished run disabled. Null when the user closed
// the dialog, which ends the program without saving.
std::unique_ptr<MeasurementWindow> StartProgram(const DesktopContext& context, std::function<void()> onEnded);

// The program's report windows for the main window: printer or PDF files in
// the driver's folder.
ReportWindowsFactory DesktopReports(cProgramState& state, IMessages& messages, IWaitWindow& wait);

// Returns the program's exit status.
int RunDesktop(int argc, char** argv, const DesktopHooks& hooks = {});

}  // namespace tarvex::ui
