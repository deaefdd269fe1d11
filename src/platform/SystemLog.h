#pragma once
// The system log: each line goes to syslog(3) and to standard error.
// Thread-safe.

#include <QString>

namespace platform {

enum class LogLevel { Info, Warning, Error };

void systemLog(const QString& line, LogLevel level = LogLevel::Info);

// The text with every control character written out visibly ("\n", "\r",
// "\t", "\x1B", "\u2028"...), so that a name from outside (a device, a
// file, a server's answer) cannot break a log line or forge another one.
QString escapedForLog(const QString& text);

} // namespace platform
