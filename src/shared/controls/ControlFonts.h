#pragma once
// Fonts of the program's own controls. Sizes are in points of the model,
// which are logical pixels here (so a 14-point title is 14 pixels high at
// scale 1, as the controls' fixed geometry expects).

#include <QFont>

namespace ControlFonts {

// "Helvetica" (fontconfig substitutes a metric-compatible face).
inline QFont helvetica(int points)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(points);
    return font;
}

} // namespace ControlFonts
