/*
 * Converts between twips and pixels for each axis separately, reading the primary screen's logical
 * dpi afresh at each call.
 */
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace Twips {

double LogicalDpiX()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double LogicalDpiY()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

// At 96 dpi 1800 twips are 1800 * 96 / 1440 = 120 pixels; 581 twips are 38.73, rounded to 39.
int ToPixelsX(double twips) { return static_cast<int>(RoundEven(twips * LogicalDpiX() / 1440.0)); }
int ToPixelsY(double twips) { return static_cast<int>(RoundEven(twips * LogicalDpiY() / 1440.0)); }
int FromPixelsX(double px) { return static_cast<int>(RoundEven(px * 1440.0 / LogicalDpiX())); }
int FromPixelsY(double px) { return static_cast<int>(RoundEven(px * 1440.0 / LogicalDpiY())); }

} // namespace Twips
