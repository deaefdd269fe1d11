/*
 * Writes timed entries to the system log and, once a file is set, to a log file in the caches
 * folder. Messages, errors and exceptions are each formatted into one entry and passed to
 * writeLine. LogFileCheck has to run before the file is used: it prepares the file and publishes
 * its path. Until then entries reach the system log alone and LogStart does nothing. The path is
 * the one piece of shared state, guarded by its own mutex.
 */
#include "shared/Log.h"

#include "platform/StandardPaths.h"
#include "platform/SystemLog.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariantList>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace {

// 1 MiB. The size is looked at in LogFileCheck only, so a file can grow past this between two such
// checks.
constexpr qint64 kMaxLogFileSize = 1048576;

struct LogFileState {
    std::mutex mutex; // guards path
    QString path;     // null until LogFileCheck
};

LogFileState& logFile()
{
    // Created at the first call, so logging also works from the initializers of other files'
    // static objects.
    static LogFileState state;
    return state;
}

void setLogFilePath(const QString& path)
{
    LogFileState& state = logFile();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.path = path;
}

// A text written as a property-list string: bare when it is a plain word,
// else quoted with escapes.
QString quotedIfNeeded(const QString& text)
{
    // An empty text is not plain and so comes out as a pair of quotes, which keeps it visible in
    // the output.
    bool plain = !text.isEmpty();
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('_') && c != QLatin1Char('.')
            && c != QLatin1Char('/') && c != QLatin1Char('-'))
            plain = false;
    if (plain)
        return text;
    QString escaped = text;
    // Backslashes go first; otherwise those added for the quotes would be doubled as well. The
    // text a"b becomes "a\"b" with its outer quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + platform::escapedForLog(escaped) + QLatin1Char('"');
}

QString describe(const QVariant& value, int depth);

QString describeMap(const QVariantMap& map, int depth)
{
    // Entries are indented one level deeper than the closing brace: at depth 0 by 4 blanks with
    // the brace at the margin, at depth 1 by 8 with the brace at 4.
    const QString indent(4 * (depth + 1), QLatin1Char(' '));
    QString out = QStringLiteral("{\n");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out += indent + quotedIfNeeded(it.key()) + QStringLiteral(" = ") + describe(it.value(), depth + 1)
             + QStringLiteral(";\n");
    return out + QString(4 * depth, QLatin1Char(' ')) + QLatin1Char('}');
}

QString describe(const QVariant& value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return describeMap(value.toMap(), depth);
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QString indent(4 * (depth + 1), QLatin1Char(' '));
        QStringList items;
        // toList also converts a QStringList, so both list types share this branch.
        for (const QVariant& item : value.toList())
            items.append(indent + describe(item, depth + 1));
        return QStringLiteral("(\n") + items.join(QStringLiteral(",\n")) + QLatin1Char('\n')
             + QString(4 * depth, QLatin1Char(' ')) + QLatin1Char(')');
    }
    case QMetaType::QDateTime:
        return quotedIfNeeded(ToolString::stringFromDate(value.toDateTime()));
    case QMetaType::Bool:
        // Written as a digit, where toString would give "true" or "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        // An invalid variant matches no case above and ends up here.
        if (!value.isValid())
            return QStringLiteral("(null)");
        return quotedIfNeeded(value.toString());
    }
}

QString demangled(const char* name)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free. If it
    // fails, the raw name is used.
    std::unique_ptr<char, void (*)(void*)> result(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && result ? QString::fromUtf8(result.get()) : QString::fromUtf8(name);
}

} // namespace

namespace {

// "[time] entry\n" for an entry whose own line breaks stay (its values are
// escaped already).
QString entryLine(const QString& entry, const QDateTime& localTime)
{
    return QStringLiteral("[%1] %2\n").arg(localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), entry);
}

void writeLine(const QString& line)
{
    platform::systemLog(line);
    // The path is copied under the lock, and the file is written after the lock is released.
    const QString path = GetLogFilePath();
    if (!path.isNull())
        ToolFile::writeData(line.toUtf8(), path, true);
}

} // namespace

QString LogLine(const QString& message, const QDateTime& localTime)
{
    // The whole message is escaped here, unlike in the error and exception entries, which escape
    // their values one by one and keep the line breaks of their layout.
    return entryLine(platform::escapedForLog(message), localTime);
}

void Log(const QString& message)
{
    writeLine(LogLine(message, QDateTime::currentDateTime()));
}

QString LogErrorMessage(const platform::Error& error)
{
    using platform::escapedForLog;
    // One arg call with all five texts replaces the markers in a single pass, so a "%2" inside a
    // value stays as it is. The code is turned into text first to fit that form.
    return QStringLiteral("*NSError*\n  domain:%1\n  code:%2\n  userInfo:%3\n  description:%4\n  resaon:%5\n")
        .arg(escapedForLog(error.domain), QString::number(error.code), describeMap(error.userInfo, 0),
             escapedForLog(error.localizedDescription()), escapedForLog(error.localizedFailureReason()));
}

void LogError(const platform::Error& error)
{
    writeLine(entryLine(LogErrorMessage(error), QDateTime::currentDateTime()));
}

void LogException(const QString& name, const QString& reason)
{
    writeLine(entryLine(QStringLiteral("*NSException*\n %1 -> %2")
                            .arg(platform::escapedForLog(name), platform::escapedForLog(reason)),
                        QDateTime::currentDateTime()));
}

void LogException(const std::exception& exception)
{
    // typeid on the reference yields the object's actual class, so a std::runtime_error is logged
    // under that name, not as std::exception.
    LogException(demangled(typeid(exception).name()), QString::fromUtf8(exception.what()));
}

QString LogFilePath(const QString& fileName)
{
    const QString extension = ToolFile::fileExtensionAtPath(fileName);
    QString base = fileName;
    // The extra 1 is the dot: "run.txt" loses 4 characters and becomes "run.log". "run." has an
    // empty extension but still loses its dot, and "run" is left alone.
    if (!extension.isEmpty() || fileName.endsWith(QLatin1Char('.')))
        base.chop(extension.size() + 1);
    return QStringLiteral("%1/%2").arg(platform::StandardPaths::folder(platform::StandardPaths::Folder::Caches),
                                       base + QStringLiteral(".log"));
}

void LogFileCheck(const QString& fileName)
{
    const QString path = LogFilePath(fileName);
    if (ToolFile::isFileExistsAtPath(path)) {
        if (ToolFile::fileSizeAtPath(path) > kMaxLogFileSize)
            ToolFile::writeData(QByteArray(), path, false);
    } else {
        // The folder has to exist before the file can be created in it.
        QDir().mkpath(platform::StandardPaths::folder(platform::StandardPaths::Folder::Caches));
        ToolFile::createFileAtPath(path);
    }
    // Published last, so other threads start writing to the file only after it has been prepared.
    setLogFilePath(path);
}

void LogStart()
{
    const QString path = GetLogFilePath();
    if (path.isNull())
        return;
    // The leading line break sets this start apart from earlier entries. The banner goes to the
    // file only, not to the system log.
    const QString banner = QStringLiteral("\n================%1================\n")
                               .arg(ToolString::stringFromDateWithLocalization(QDateTime::currentDateTime()));
    ToolFile::writeData(banner.toUtf8(), path, true);
}

QString GetLogFilePath()
{
    LogFileState& state = logFile();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.path;
}
