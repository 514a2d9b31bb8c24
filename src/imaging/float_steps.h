// Rounding points for table arithmetic that must give the same bytes on every build. The 32-bit
// Windows build computes on the x87 unit, which keeps excess precision in registers; a store
// through a volatile pins a value to the precision the arithmetic is defined in.
#pragma once

inline float StoreSingle(double v) {
    volatile float f = static_cast<float>(v);
    return f;
}

inline double StoreDouble(double v) {
    volatile double d = v;
    return d;
}
