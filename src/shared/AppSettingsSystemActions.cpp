// AppSettings: start at login and the sleep request.
#include "shared/AppSettings.h"

#include "platform/Autostart.h"
#include "platform/Logind.h"
#include "shared/CommLog.h"
#include "shared/ToolSystem.h"

namespace {

constexpr quint32 fourCharCode(const char (&code)[5])
{
    return (quint32(quint8(code[0])) << 24) | (quint32(quint8(code[1])) << 16) | (quint32(quint8(code[2])) << 8)
        | quint32(quint8(code[3]));
}

constexpr quint32 kSleepEvent = fourCharCode("slep");
// The result for an event this platform has no counterpart for ("event not handled").
constexpr int kEventNotHandled = -1708;

} // namespace

// Our autostart entry is the login item; writing it again replaces it, so an
// unregister followed by a register leaves exactly one.
void AppSettings::registerAppLaunchWhenComputerPowerOn()
{
    platform::Error error;
    if (!platform::Autostart::install(appPath(), &error))
        CommLog::W(QStringLiteral("Start at login not set: %1 (%2)")
                       .arg(error.localizedDescription(), error.localizedFailureReason()));
}

// Removes our own entry only; other entries in the autostart folder, also
// ones that start a program from a similar path, are never touched.
void AppSettings::unregisterAppLaunchWhenComputerPowerOn()
{
    platform::Error error;
    if (!platform::Autostart::remove(&error))
        CommLog::W(QStringLiteral("Start at login not removed: %1 (%2)")
                       .arg(error.localizedDescription(), error.localizedFailureReason()));
}

int AppSettings::SendAppleEventToSystemProcess(quint32 eventId)
{
    if (eventId != kSleepEvent)
        return kEventNotHandled;
    platform::Error error;
    const int result = platform::Logind::suspend(&error);
    if (result != 0)
        CommLog::W(QStringLiteral("Sleep request refused: %1").arg(error.localizedDescription()));
    return result;
}

void AppSettings::shutdownComputer(bool sleep)
{
    if (!sleep)
        return;
    // Our own keep-awake inhibitor must not stand in the way of our request.
    ToolSystem::releaseSleepInhibitor();
    SendAppleEventToSystemProcess(kSleepEvent);
}
