#pragma once
// The program's own small log: each line, with the local time, goes to the
// system log (which also echoes to standard error) and, once a log file has
// been chosen with LogFileCheck, is appended to that file too. Logging never
// fails loudly: a missing or unwritable log file only drops the file copy.
//
// Messages are built by the caller (QString::arg), never used as a format, so
// names holding "%" are written as they are:
//     Log(QStringLiteral("change audio input device :%1 succ").arg(name));
//
// Thread-safe: any thread may log; lines from different threads are not
// ordered against each other.

#include "platform/Error.h"

#include <QDateTime>
#include <QString>
#include <exception>

// Writes "[yyyy-MM-dd HH:mm:ss] message\n". The message is one line: control
// characters in it are written escaped (platform::escapedForLog), so a name
// holding a line break cannot forge an entry. The entries of LogError and
// LogException keep their own lines and escape what they fill in.
void Log(const QString& message);
// Writes the error's entry: domain, code, user information, description and reason.
void LogError(const platform::Error& error);
// Writes "*NSException*\n <name> -> <reason>".
void LogException(const QString& name, const QString& reason);
// The same for a C++ exception: its type name and what().
void LogException(const std::exception& exception);

// Chooses the log file: "<Caches>/<name with the extension log>". A file
// above 1048576 bytes is emptied; a missing one is created.
void LogFileCheck(const QString& fileName);
// Appends "\n================<date>================\n" to the log file only.
void LogStart();
// The chosen log file, or a null text before LogFileCheck.
QString GetLogFilePath();
// The path the log file of that name would have.
QString LogFilePath(const QString& fileName);

// The line Log writes for a message at a time (exposed for its tests).
QString LogLine(const QString& message, const QDateTime& localTime);
// The entry LogError writes for an error.
QString LogErrorMessage(const platform::Error& error);
