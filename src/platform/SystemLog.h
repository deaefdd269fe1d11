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

// The text of a log entry that may have several lines, as the log file
// writes it after the entry's time stamp: each line escaped as above, and
// each line after the first on a line of its own, indented by
// kLogContinuation, so that it cannot be taken for an entry. A line feed
// before a line that looks like the start of an entry ("[" and a digit) is
// written escaped instead ("\n"), and empty lines at the start and the end
// are left out.
inline constexpr char kLogContinuation[] = "    ";
QString logEntryText(const QString& text);

} // namespace platform
