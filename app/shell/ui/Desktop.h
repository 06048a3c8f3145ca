#pragma once
// The desktop program's start procedure (Main): single instance, the
// connection dialog, then the main window until EndProgram.
#include <functional>

namespace tarvex::ui {

class MeasurementWindow;

struct DesktopHooks {
    // Runs once the main window is on screen (benchmarks and the screenshot
    // maker drive the program from here).
    std::function<void(MeasurementWindow&)> mainWindowShown;
};

// Returns the program's exit status.
int RunDesktop(int argc, char** argv, const DesktopHooks& hooks = {});

}  // namespace tarvex::ui
