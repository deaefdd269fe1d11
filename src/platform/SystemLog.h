#pragma once
// The system log: each line goes to syslog(3) and to standard error.
// Thread-safe.

#include <QString>

namespace platform {

enum class LogLevel { Info, Warning, Error };

void systemLog(const QString& line, LogLevel level = LogLevel::Info);

} // namespace platform
