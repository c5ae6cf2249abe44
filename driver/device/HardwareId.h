// The USB identifiers in the device's hardware IDs.
//
// The hardware-ID property is a multi-string ("USB\VID_1234&PID_5678&REV_0100", then
// "USB\VID_1234&PID_5678", then an empty string). SplitMultiSz turns the bytes the property
// query returned into the list of its non-empty strings; ParseHardwareIdField finds a
// field such as "VID_" in them and reads its hexadecimal number. SplitByRegex is the
// splitter both use, for the literal separators "&" and "_" only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/device/CBioDev.h"

// Rebuilds list.Strings from the first list.Length bytes of list.Buffer (never more than
// list.Capacity): each zero-terminated string in turn, empty ones left out. A last string
// that the bytes end without a terminator is taken as far as it goes.
void SplitMultiSz(HardwareIdTable& list);

// Finds `key` in the "&"-separated parts of every string, in order, and stores the low 16
// bits of the hexadecimal number after the part's first "_" in `out`; a later string
// overwrites an earlier one. True, with `out` unchanged, for an empty list or when no string
// holds the key. False, with `out` unchanged, when strings hold the key but none of them
// gives a number (no "_" piece, or no hexadecimal digit at its start).
bool ParseHardwareIdField(const HardwareIdTable& list, std::u16string_view key, USHORT& out);

// The pieces of `text` between the matches of the literal `pattern`, in order: empty pieces
// between adjacent matches (and before a leading one) are kept, the rest after the last
// match only when it is not empty. An empty text gives no piece; a text without a match (or
// an empty pattern) gives itself.
std::vector<std::u16string> SplitByRegex(std::u16string_view text, std::u16string_view pattern);
