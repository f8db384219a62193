#pragma once

#include <cmath>

// Twips: 1440 per inch, 567 per centimetre. Screen conversions use the logical dpi of the
// primary screen (96 when there is none, as offscreen).
namespace Twips {
double LogicalDpiX();
double LogicalDpiY();
int ToPixelsX(double twips);
int ToPixelsY(double twips);
int FromPixelsX(double px);
int FromPixelsY(double px);
// Halves to even, in the default rounding mode.
inline double RoundEven(double v) { return std::nearbyint(v); }
} // namespace Twips
