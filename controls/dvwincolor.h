// Colour values as the settings store them: Windows colour values 0x00BBGGRR, system-colour
// codes 0x800000nn (taken from the application's palette) and clNone (no colour).
#pragma once

#include <QColor>

// An invalid colour for clNone.
QColor WinColorToQColor(int value);
// The stored form of a colour: 0x00BBGGRR, or clNone for an invalid colour.
int QColorToWinColor(const QColor &color);
