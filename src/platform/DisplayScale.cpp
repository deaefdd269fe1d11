/*
 * Keeps the last reading of Qt's screens behind a mutex, because QScreen objects belong to the GUI
 * thread while ratios are asked for elsewhere too.
 */
#include "platform/DisplayScale.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QThread>

#include <mutex>

namespace platform::DisplayScale {
namespace {

struct Known {
    QHash<QString, double> byName;
    double single = 1.0; // Qt's ratio when it has one screen only
};

std::mutex g_mutex;
Known g_known; // guarded by g_mutex

Known readScreens()
{
    Known known;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        known.byName.insert(screen->name(), screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0);
    if (screens.size() == 1)
        known.single = known.byName.cbegin().value();
    return known;
}

} // namespace

double ratioOf(const QString& connector)
{
    std::lock_guard lock(g_mutex);
    if (qGuiApp && QThread::currentThread() == qGuiApp->thread())
        g_known = readScreens();
    // With one screen at 2.0, an unknown name such as "default" also gets 2.0; with two screens,
    // or before the first reading, it gets 1.0.
    return g_known.byName.value(connector, g_known.single);
}

} // namespace platform::DisplayScale
