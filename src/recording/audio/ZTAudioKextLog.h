#pragma once
// The audio kit's own small log: each line goes to the console (standard
// error) and, once a log file has been named with initWithLogPath, is
// appended to that file. The file is never created here: a path is taken
// only when a file already exists at it.
//
// Thread-safe: the remembered path is guarded; lines from several threads
// are written whole.

#include <QByteArray>
#include <QString>

class ZTAudioKextLog {
public:
    // Remembers the path when a file exists there; otherwise nothing changes.
    static void initWithLogPath(const QString& path);
    static QString LogFilePath();

    // "[<time>] INOF: <message>\n" and "[<time>] ERROR: <message>\n". The
    // message is already formatted (QString::arg at the call site).
    static void I(const QString& message);
    static void E(const QString& message);
    // As I, for a text that must be taken exactly as it is.
    static void Ex(const QString& text);
    // A console line of the kit's engines: standard error only, written
    // whole as one line (control characters written out), a line break
    // added. Every part of the kit writes its console lines here, never to
    // stderr itself.
    static void console(const QString& line);

    // The local time, "yyyy-MM-dd HH:mm:ss".
    static QString GetTimeString();
    // Writes only when a file exists at the log path: appended at its end, or
    // (append false) replacing it atomically. True when it wrote.
    static bool writeData(const QByteArray& data, bool append);

private:
    static void line(const QString& level, const QString& message);
};
