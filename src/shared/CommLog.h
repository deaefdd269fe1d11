#pragma once
// The common framework's log: information, warning and error lines in the
// program's log file (AppSettings::logFile(), in the cache folder), each also
// echoed to the system log. The file is given to the feedback mail and the
// uploader's log; never pass passwords, tokens or other secrets to it.
//
// Entry format: "[yyyy-MM-dd HH:mm:ss.zzz] I|W|E text". When the file grows
// past kMaxFileBytes it is moved to "<file>.1" (replacing an older one) and a
// fresh file is started.
//
// A text of several lines (given with line feeds, or as its lines) is written
// as one entry whose further lines are indented continuation lines; control
// characters in it (a carriage return in a device or file name) are written
// escaped, and so is a line feed before something that looks like an entry's
// time stamp (platform::logEntryText), so no text can forge another entry.
//
// Thread-safe: appends are serialised by one lock.

#include <QString>
#include <QStringList>
#include <exception>

class CommLog {
public:
    CommLog() = delete;

    static constexpr qint64 kMaxFileBytes = 5 * 1024 * 1024;

    static void I(const QString& text);
    static void W(const QString& text);
    static void E(const QString& text);
    static void I(const QStringList& lines);
    static void E(const QStringList& lines);
    // A caught exception, logged as an error with its what() text.
    static void Ex(const std::exception& exception);

    static QString LogFile();
};
