#pragma once

#include <QString>

namespace kel::test {

// Folder of the checked-in fixtures (tests/data).
QString dataPath(const QString &name);

} // namespace kel::test

#include <ostream>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
