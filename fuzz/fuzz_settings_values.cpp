// Stored setting values come from a file anyone can edit: the readers must
// never crash, whatever the text.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "base/Numbers.h"
#include "settings/MeasSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)tarvex::ParseDecimal(text);
    (void)tarvex::ToDoubleStrict(text);
    (void)tarvex::ToInt32Strict(text);
    (void)tarvex::ToBoolStrict(text);
    (void)tarvex::ParseDuration(text);
    return 0;
}
