#pragma once
// The fonts of the text annotations: the system font at a size in points.
// Main thread only (it reads the application's font).

#include <QFont>

namespace AnnotationFonts {

// The system font at the system's standard size.
QFont systemFont();
QFont systemFontOfSize(double pointSize);
// The font's size in points, also for a font sized in pixels.
double pointSize(const QFont& font);

} // namespace AnnotationFonts
