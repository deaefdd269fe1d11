#include "recording/audio/ZTAudioKextLog.h"

#include "platform/SystemLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <cstdio>

namespace {

QMutex g_logMutex;  // guards g_logFilePath and serialises the file writes
QString g_logFilePath; // m_logFilePath: null until a path was accepted

} // namespace

void ZTAudioKextLog::initWithLogPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    QMutexLocker lock(&g_logMutex);
    g_logFilePath = path;
}

QString ZTAudioKextLog::LogFilePath()
{
    QMutexLocker lock(&g_logMutex);
    return g_logFilePath;
}

QString ZTAudioKextLog::GetTimeString()
{
    // Calendar year ("yyyy"): the week-based year would print the wrong year
    // in the last days of December.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void ZTAudioKextLog::I(const QString& message) { line(QStringLiteral("INOF"), message); }

void ZTAudioKextLog::E(const QString& message) { line(QStringLiteral("ERROR"), message); }

void ZTAudioKextLog::Ex(const QString& text) { line(QStringLiteral("INOF"), text); }

void ZTAudioKextLog::line(const QString& level, const QString& message)
{
    // One line per message: a line break in a device name must not forge another.
    const QString text = QStringLiteral("[%1] %2: %3\n").arg(GetTimeString(), level, platform::escapedForLog(message));
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    writeData(bytes, true);
}

void ZTAudioKextLog::console(const QString& line)
{
    // One line per call, as in the file: a line break in a device name must not forge another.
    const QByteArray bytes = (platform::escapedForLog(line) + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

bool ZTAudioKextLog::writeData(const QByteArray& data, bool append)
{
    QMutexLocker lock(&g_logMutex);
    if (g_logFilePath.isEmpty() || !QFileInfo(g_logFilePath).isFile())
        return false;
    if (append) {
        QFile file(g_logFilePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        return file.write(data) == data.size();
    }
    QSaveFile file(g_logFilePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}
