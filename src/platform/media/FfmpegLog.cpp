/*
 * Routes FFmpeg's log into the system log and turns its error codes into text. The callback is
 * process-wide, so it is installed once, and the environment variable is read just that once.
 */
#include "platform/media/FfmpegLog.h"

#include "platform/SystemLog.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace platform {

namespace {

void logErrorsOnly(void* context, int level, const char* format, va_list args)
{
    // FFmpeg's levels fall with severity, so fatal and panic messages pass too.
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    // Longer messages are cut at 1023 bytes.
    std::vsnprintf(line, sizeof line, format, args);
    QString text = QString::fromUtf8(line).trimmed();
    if (!text.isEmpty())
        systemLog(QStringLiteral("ffmpeg: ") + text, LogLevel::Error);
}

} // namespace

void quietFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qgetenv("REELWRIGHT_FFMPEG_LOG") == "1")
            return;
        av_log_set_callback(logErrorsOnly);
    });
}

QString ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace platform
