#pragma once
// Numeric conversions the video units share, kept apart from the units that
// use them so that including one unit for a conversion pulls in nothing else.

#include <climits>
#include <cmath>

// A double truncated toward zero; 0 when it is not finite, the end of the
// int range when it lies beyond it.
inline int double_to_int(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}
