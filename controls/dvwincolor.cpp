/*
 * Converts between stored integer colour values and QColor. A value with the top bit set names a
 * palette role through its low byte; any other value holds red, green and blue in its three low
 * bytes.
 */
#include "dvwincolor.h"

#include "core/dveditoroption.h"

#include <QApplication>
#include <QPalette>

namespace {

QPalette::ColorRole SystemRole(int index)
{
    switch (index) {
    case 5: // window
        return QPalette::Base;
    case 8: // window text
        return QPalette::Text;
    case 13: // highlight
        return QPalette::Highlight;
    case 14: // highlight text
        return QPalette::HighlightedText;
    case 15: // button face
        return QPalette::Button;
    case 16: // button shadow
        return QPalette::Mid;
    case 17: // grey text
        return QPalette::PlaceholderText;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 24: // info background
        return QPalette::ToolTipBase;
    case 23: // info text
        return QPalette::ToolTipText;
    case 4: // menu
        return QPalette::Window;
    // Codes not listed fall back to the palette's window text colour.
    default:
        return QPalette::WindowText;
    }
}

} // namespace

QColor WinColorToQColor(int value)
{
    // clNone is tested before any bit is examined, so it always yields an invalid colour.
    if (value == clNone)
        return QColor();
    const auto bits = quint32(value);
    if (bits & 0x80000000u)
        return QApplication::palette().color(QPalette::Active, SystemRole(int(bits & 0xFFu)));
    // Red is the low byte. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

int QColorToWinColor(const QColor &color)
{
    if (!color.isValid())
        return clNone;
    // Alpha is dropped. For example, red 0x00, green 0x80 and blue 0xFF give 0x00FF8000 again.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}
