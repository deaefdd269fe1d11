#pragma once
// The common framework's log: information, warning and error lines in the
// program's log file (AppSettings::logFile(), in the cache folder), each also
// echoed to the system log. The file is given to the feedback mail and the
// uploader's log; never pass passwords, tokens or other secrets to it.
//
// Line format: "[yyyy-MM-dd HH:mm:ss.zzz] I|W|E text". When the file grows
// past kMaxFileBytes it is moved to "<file>.1" (replacing an older one) and a
// fresh file is started.
//
// A text is one line: control characters in it (a line break in a device or
// file name) are written escaped, so no text can forge another entry. An
// entry of several lines is given as its lines, each escaped the same way.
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
