#pragma once
// Readable QStrings in GoogleTest's failure messages (found through QString's
// namespace, so it must stay outside tarvex).
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
