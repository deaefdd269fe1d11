/*
 * Copies the application's font, resized on request, and measures any font in points.
 */
#include "annotation/AnnotationFonts.h"

#include <QApplication>
#include <QFontInfo>

namespace AnnotationFonts {

QFont systemFont()
{
    return QApplication::font();
}

QFont systemFontOfSize(double size)
{
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    return font;
}

double pointSize(const QFont& font)
{
    // A font sized in pixels reports -1 here, so QFontInfo resolves it.
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return QFontInfo(font).pointSizeF();
}

} // namespace AnnotationFonts
