// AppSettings: colours taken from the desktop's palette (QtGui).
#include "shared/AppSettings.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

ArchivedColor AppSettings::colorConvertItemNormal()
{
    // The control shadow colour: the palette's dark shade, a mid grey without
    // a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return ArchivedColor::fromRgba(0.5, 0.5, 0.5, 1.0);
    const QColor shade = QGuiApplication::palette().color(QPalette::Dark);
    return ArchivedColor::fromRgba(shade.redF(), shade.greenF(), shade.blueF(), shade.alphaF());
}
