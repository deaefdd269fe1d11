#include "platform/SystemLog.h"

#include <QByteArray>
#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace platform {

void systemLog(const QString& line, LogLevel level)
{
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("reelwright", LOG_PID, LOG_USER); });

    const int priority = level == LogLevel::Error ? LOG_ERR : level == LogLevel::Warning ? LOG_WARNING : LOG_INFO;
    const QByteArray utf8 = line.toUtf8();
    // Never pass a caller's text as the format: names may hold "%".
    syslog(priority, "%s", utf8.constData());
    std::fprintf(stderr, "%s%s", utf8.constData(), utf8.endsWith('\n') ? "" : "\n");
}

} // namespace platform
