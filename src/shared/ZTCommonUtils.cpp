/*
 * Holds one process-wide record and window pointer behind a mutex, copying the record out or
 * replacing it whole so that readers see no half-written state.
 */
#include "shared/ZTCommonUtils.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct AppInfoState {
    QMutex mutex; // guards info and window
    CommAppInfo info;
    // Becomes null by itself when the window is destroyed.
    QPointer<QObject> window;
};

AppInfoState& state()
{
    static AppInfoState s;
    return s;
}

} // namespace

CommAppInfo ZTCommonUtils::appInfo()
{
    QMutexLocker lock(&state().mutex);
    // The copy is made before the lock is released.
    return state().info;
}

void ZTCommonUtils::initWithCommAppInfo(const CommAppInfo& info, QObject* parentWindow)
{
    QMutexLocker lock(&state().mutex);
    state().info = info;
    state().window = parentWindow;
}

void ZTCommonUtils::setAppInfo(const CommAppInfo& info)
{
    QMutexLocker lock(&state().mutex);
    state().info = info;
}

QObject* ZTCommonUtils::parentWindow()
{
    QMutexLocker lock(&state().mutex);
    return state().window.data();
}

void ZTCommonUtils::dispose()
{
    QMutexLocker lock(&state().mutex);
    state().info = CommAppInfo();
    state().window = nullptr;
}
