#pragma once
// Where a top-level window opens: wholly inside the available area of the
// screen that holds the main window, no larger than that area, and where
// the user last left a window of its kind in this session. Windows that
// stay open beside the main window (reports, the disturbance detail) are
// cascaded from the area's top left and keep clear of the main window's
// run buttons where the screen has room; dialogs are centred over the main
// window. Every window of the program opens through one of these.
#include <QRect>
#include <QString>

class QWidget;

namespace tarvex::ui {

// A main-window widget with this property set to true is kept clear of
// other windows where the screen has room (the Start/Stop column).
inline constexpr char kKeepClearProperty[] = "tarvexKeepClear";

// `frame` moved, and shrunk only where it is larger, to lie wholly inside `area`.
QRect FitInside(QRect frame, const QRect& area);

// Window `index` (0, 1, ...) of a cascade of frames of `size` in `area`:
// from the top left of the widest part of `area` beside `keepClear` that
// holds the frame, else of `area`; staggered by index (along one side where
// the other has no room), starting over past the last place. Always wholly inside `area` (shrunk
// where `size` is larger).
QRect CascadeInside(QSize size, const QRect& area, const QRect& keepClear, int index);

// The available geometry of the screen that holds the main window (the
// window's parent's top level, else the shown main window, else the primary screen).
QRect WindowArea(const QWidget* window);

// Before a window beside the main window is shown: its last place of this
// session under `key` (the object name and the index where empty), fitted
// to today's area; otherwise cascade place `index`. A shown window is only
// brought back inside the area.
void PlaceWindow(QWidget* window, int index = 0, const QString& key = QString());

// Before a dialog is shown: its last place under `key` (the object name
// where empty), or centred over the main window; wholly inside the area.
void PlaceDialog(QWidget* dialog, const QString& key = QString());

// Places are kept for the session; tests start without any.
void ForgetWindowPlaces();

}  // namespace tarvex::ui
