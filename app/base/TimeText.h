#pragma once
// A time from the start of a measurement as h:mm:ss.fff ("0:01:02.345"), for
// readouts and tables that must tell milliseconds apart over hours.
#include <QString>

namespace tarvex {

QString ClockMs(double time_s);

}  // namespace tarvex
