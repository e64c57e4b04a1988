#pragma once

#include <QString>

namespace kel::test {

// Folder of the checked-in fixtures (tests/data).
QString dataPath(const QString &name);

} // namespace kel::test
