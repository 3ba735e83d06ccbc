// The walker of camera gamma files (.ce2): a fixed little-endian layout of a
// version, an optional table, the curve records and a trailing section.
// Every count, length and offset read from the file is checked against the
// bytes left before it is used.
#pragma once

#include "Ce2Curve.h"

#include <cstddef>
#include <vector>

// Appends one record per curve record read completely, in file order. True
// when the whole layout, trailing section included, lies inside the bytes.
bool parseCe2(const char* data, std::size_t size, std::vector<Ce2Curve>& curves);
