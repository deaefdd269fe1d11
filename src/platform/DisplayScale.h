#pragma once
// The device-pixel ratio Qt gives each screen (Xft.dpi / 96 on GNOME and KDE
// X11 sessions, times QT_SCALE_FACTOR, or QT_SCREEN_SCALE_FACTORS per screen),
// by RandR output name: how many device pixels one point of that display has.
//
// Thread-safe. On the thread of the QGuiApplication each call reads Qt's
// screens afresh and keeps what it read; other threads get what the main
// thread read last. Without a QGuiApplication, or for a screen Qt does not
// know, the ratio is that of Qt's only screen, else 1.

#include <QString>

namespace platform::DisplayScale {

double ratioOf(const QString& connector);

} // namespace platform::DisplayScale
