#pragma once
// The magnification every zoom path keeps to: a step that would leave
// 1/1024 .. 1024 is ignored (a magnification of 0 or infinity would break
// every conversion between screen and object coordinates).

inline constexpr double kMinimumMagnification = 1.0 / 1024.0;
inline constexpr double kMaximumMagnification = 1024.0;
inline bool MagnificationInRange(double m) { return m >= kMinimumMagnification && m <= kMaximumMagnification; }
