#pragma once

#include "core/radixtypes.h"

#include <QString>
#include <cstdint>

namespace kel {

// Reads one typed value in any radix and rewrites S in its normal form: a quoted text of
// characters (cfStr), "0x" hexadecimal, "b" binary or decimal. Every radix but decimal is
// masked with Mask. Radix is left alone for an empty text. Never fails: what cannot be read
// is dropped from S.
int64_t ParseValueText(QString &S, Tcformattype &Radix, int64_t Mask);

// The 32-bit variant without mask and radix; rewrites S.
int32_t ParseIntText(QString &S);

// Splits a data text into values with their radixes (items read by ParseValueText with the
// mask 0x7FFFFFFFFFFFFFFF, each character of a quoted item a value of its own) and rewrites S
// with at most two characters of each separator run. Values is replaced.
void ParseValueList(QString &S, DynInt64RadArray &Values);

// The same with ParseIntText items.
void ParseIntList(QString &S, DynIntArray &Values);

} // namespace kel
