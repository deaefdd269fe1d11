/*
 * Formats each entry once, sends it to the system log and then appends it to the log file. The
 * public functions differ only in level and input form and all end in append.
 */
#include "shared/CommLog.h"

#include "platform/SystemLog.h"
#include "shared/AppSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_fileMutex; // guards every append to and rotation of the log file

void append(char level, const QStringList& lines, platform::LogLevel systemLevel)
{
    // All three texts go into one arg() call, so a "%1" inside the logged text is left as it is.
    const QString line = QStringLiteral("[%1] %2 %3")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                  QString(QLatin1Char(level)), platform::logEntryText(lines.join(QLatin1Char('\n'))));
    platform::systemLog(line, systemLevel);

    const QString path = CommLog::LogFile();
    QMutexLocker lock(&g_fileMutex);
    // The size is read under the lock. Otherwise two threads could both decide to rotate, and the
    // second would delete the file just set aside.
    const QFileInfo info(path);
    // Tested before writing, so a file of exactly 5242880 bytes still takes the entry and the next
    // one rotates it.
    if (info.exists() && info.size() > CommLog::kMaxFileBytes) {
        const QString previous = path + QStringLiteral(".1");
        // QFile::rename does not overwrite an existing file, so the older one has to go first.
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    QDir().mkpath(info.absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return; // the system log above still has the line
    file.write(line.toUtf8());
    file.write("\n");
}

} // namespace

void CommLog::I(const QString& text) { append('I', {text}, platform::LogLevel::Info); }
void CommLog::W(const QString& text) { append('W', {text}, platform::LogLevel::Warning); }
void CommLog::E(const QString& text) { append('E', {text}, platform::LogLevel::Error); }
void CommLog::I(const QStringList& lines) { append('I', lines, platform::LogLevel::Info); }
void CommLog::E(const QStringList& lines) { append('E', lines, platform::LogLevel::Error); }

void CommLog::Ex(const std::exception& exception)
{
    append('E', {QStringLiteral("exception: %1").arg(QString::fromLocal8Bit(exception.what()))},
           platform::LogLevel::Error);
}

QString CommLog::LogFile() { return AppSettings::logFile(); }
