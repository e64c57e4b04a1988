#pragma once

// The program's own screen cursors, numbered 1 to 37 as the windows select them:
// 1-6 "M1L".."M6L", 7-12 "M1R".."M6R", 13-18 "M1UP".."M6UP", 19-24 "M1DOWN".."M6DOWN",
// 25 "HANDXY", 26 "HANDX", 27 "HANDY", 28 "SCROLLCENTER", 29 "MOVEROW", 30 "POINTUP",
// 31 "ZOOM", 32-37 "M1CDOWN".."M6CDOWN". They are drawn in code (32 x 32, black outline on
// white, so they show on light and dark grounds alike).

#include <QCursor>
#include <QString>
#include <cstdint>

namespace kel {

inline constexpr int32_t ScreenCursorCount = 37;

// Draws the table once; later calls do nothing.
void LoadScreenCursors();
// The cursor numbered Index (the table is drawn on first use); the arrow outside 1..37.
const QCursor &ScreenCursor(int32_t Index);
// The name of cursor Index ("M1L" .. "M6CDOWN"); empty outside 1..37.
QString ScreenCursorName(int32_t Index);

} // namespace kel
