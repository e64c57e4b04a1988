#pragma once

#include "core/radixtypes.h"

#include <QString>
#include <cstdint>

namespace kel {

// Value in a radix: cfHex upper-case with at least 2 digits ("0x" when Prefixed), cfBin its
// significant binary digits ("b" when Prefixed), cfOctal with "@", cfStr its characters
// (between apostrophes when Prefixed, else escaped), anything else signed decimal.
void Int64ToRadixText(Tcformattype Radix, bool Prefixed, QString &S, int64_t Value);

// The 32-bit variant, always prefixed.
void IntToRadixText(int32_t Value, Tcformattype Radix, QString &S);

// The bytes of the low 32 bits of Value as characters, the least significant last and without
// leading zero bytes (at least one). Unless Raw, a byte outside "!".."~" is written "#" + code.
// Byte codes are Latin-1 code points.
void ValueToCharsText(bool Raw, QString &S, int64_t Value);

// Exactly Digits characters "0"/"1", the low Digits bits, most significant first; an ellipsis
// for Digits <= 0.
void IntToBinText(int32_t Digits, QString &S, int64_t Value);

// Exactly Digits characters filled from the right with the bits from bit 0 up and ":" in every
// fifth place; an ellipsis for Digits <= 0.
void IntToGroupedBinText(int32_t Digits, QString &S, int64_t Value);

// One character per bit from bit 0 on the right with "|" after each four bits (Width + Width
// div 4 characters): "+" rising, "-" falling, "±" either edge, else "x"; "?" for Width <= 0.
void EdgePatternText(int32_t Width, QString &S, int64_t Rising, int64_t Falling,
                     int64_t EitherEdge);
// As EdgePatternText with "1", "0", "x", else "?".
void LevelPatternText(int32_t Width, QString &S, int64_t One, int64_t Zero, int64_t DontCare);
// As EdgePatternText with "•" (stable), "x", else "?".
void ChangePatternText(int32_t Width, QString &S, int64_t Stable, int64_t DontCare);

// "@" and the value read as unsigned in octal (@0 for 0).
void FormatOctal(QString &S, int64_t Value);

// Position text of a slider option: cfHex "0x" + hexadecimal (32-bit two's complement),
// cfDec decimal, cfOctal octal, anything else empty.
void FormatSliderValue(int32_t Value, Tcformattype Radix, QString &S);

} // namespace kel
