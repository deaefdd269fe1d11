/*
 * Sends lines to syslog and standard error, and prepares text for logging. systemLog() writes its
 * line as given; escaping is a separate step for the caller, with escapedForLog() for a single
 * line and logEntryText(), which builds on it, for several.
 */
#include "platform/SystemLog.h"

#include <QByteArray>
#include <QStringList>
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

QString escapedForLog(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        // These continue the for loop and skip the range tests below; the default's break leaves
        // only the switch.
        case u'\n': out += QStringLiteral("\\n"); continue;
        case u'\r': out += QStringLiteral("\\r"); continue;
        case u'\t': out += QStringLiteral("\\t"); continue;
        default: break;
        }
        if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if ((u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString logEntryText(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (i > 0) {
            // Trimmed for the test only, so leading spaces do not hide a "[1". The line itself is
            // appended with its spaces, joined to the previous one by a visible "\n".
            const QString start = line.trimmed();
            const bool looksLikeEntry = start.size() > 1 && start[0] == QLatin1Char('[') && start[1].isDigit();
            out += looksLikeEntry ? QStringLiteral("\\n") : QLatin1Char('\n') + QLatin1String(kLogContinuation);
        }
        out += escapedForLog(line);
    }
    return out;
}

} // namespace platform
