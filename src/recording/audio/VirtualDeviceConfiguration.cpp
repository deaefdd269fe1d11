#include "recording/audio/VirtualDeviceConfiguration.h"

#include "recording/audio/OwnAudioDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace VirtualDeviceConfiguration {

namespace {

constexpr int kWriteErrorCode = 512; // a file could not be written

constexpr int kReadErrorCode = 256; // a file could not be read

platform::Error writeError(const QString& path, const QString& reason)
{
    return platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), kWriteErrorCode,
                                 QStringLiteral("The file \"%1\" could not be written.").arg(path), reason);
}

platform::Error readError(const QString& path, const QString& reason)
{
    return platform::Error::make(QStringLiteral("NSCocoaErrorDomain"), kReadErrorCode,
                                 QStringLiteral("The file \"%1\" could not be read.").arg(path), reason);
}

// A configuration file kept as a link (dotfile managers do that) is written
// at the link's target, so the link survives.
QString writablePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

QString loadLine() { return QStringLiteral("load-module ") + moduleName() + QLatin1Char(' ') + moduleArguments(); }

QString block()
{
    // .nofail: the server must still start when the sink cannot be made (say a
    // sink of that name already exists); the system file already ends in that mode.
    return blockBeginMarker() + QLatin1Char('\n') + QStringLiteral(".nofail\n") + loadLine() + QLatin1Char('\n')
        + blockEndMarker() + QLatin1Char('\n');
}

// Null text when the file does not exist; false when it exists but cannot be read.
bool readText(const QString& path, QString* text, platform::Error* error)
{
    QFile file(path);
    if (!file.exists()) {
        *text = QString();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        platform::setError(error, readError(path, file.errorString()));
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

bool writeIfChanged(const QString& path, const QString& before, const QString& after, bool* changed,
                    platform::Error* error)
{
    if (changed)
        *changed = false;
    if (!before.isNull() && before == after)
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        platform::setError(error, writeError(path, QStringLiteral("Its folder could not be created.")));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        platform::setError(error, writeError(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = after.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        platform::setError(error, writeError(path, file.errorString()));
        return false;
    }
    if (changed)
        *changed = true;
    return true;
}

QString homePath() { return QDir::homePath(); }

} // namespace

QString moduleName() { return QStringLiteral("module-null-sink"); }

QString moduleArguments()
{
    return QStringLiteral("sink_name=%1 sink_properties=device.description=%1").arg(OwnAudioDevices::virtualDeviceName());
}

QString blockBeginMarker() { return QStringLiteral("### BEGIN Reelwright virtual audio device (written by Reelwright)"); }
QString blockEndMarker() { return QStringLiteral("### END Reelwright virtual audio device"); }
QString systemScriptPath() { return QStringLiteral("/etc/pulse/default.pa"); }

QString pulseAudioScriptPath()
{
    const QString fileName = QStringLiteral("default.pa");
    const QString configPath = qEnvironmentVariable("PULSE_CONFIG_PATH");
    if (!configPath.isEmpty())
        return QDir(configPath).filePath(fileName);
    const QString legacy = QDir(homePath()).filePath(QStringLiteral(".pulse/") + fileName);
    if (QFileInfo::exists(legacy))
        return legacy;
    return QDir(homePath()).filePath(QStringLiteral(".config/pulse/") + fileName);
}

QString pipeWireDropInPath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir(homePath()).filePath(QStringLiteral(".config"));
    return QDir(configHome).filePath(QStringLiteral("pipewire/pipewire-pulse.conf.d/brindleway-audio-device.conf"));
}

QString scriptWithBlock(const QString& existing)
{
    if (existing.isNull())
        return QStringLiteral(".include ") + systemScriptPath() + QLatin1Char('\n') + block();

    // Replace our block where it is (from its begin marker to its end marker
    // line); text outside it is the user's and stays as it is.
    const QString begin = blockBeginMarker();
    const QString end = blockEndMarker();
    const qsizetype at = existing.indexOf(begin);
    if (at >= 0 && (at == 0 || existing.at(at - 1) == QLatin1Char('\n'))) {
        qsizetype stop = existing.indexOf(end, at + begin.size());
        if (stop >= 0) {
            stop += end.size();
            if (stop < existing.size() && existing.at(stop) == QLatin1Char('\n'))
                ++stop;
            return existing.left(at) + block() + existing.mid(stop);
        }
        // A begin marker without its end (a block cut short by hand): our
        // own lines after it go, every other line is the user's and stays.
        const QStringList ours = block().split(QLatin1Char('\n'));
        QStringList kept;
        const QStringList after = existing.mid(at + begin.size()).split(QLatin1Char('\n'));
        bool inOurLines = true;
        for (const QString& line : after) {
            if (inOurLines && (line.isEmpty() || ours.contains(line) || line.contains(OwnAudioDevices::virtualDeviceName())))
                continue;
            inOurLines = false;
            kept.append(line);
        }
        return existing.left(at) + block() + kept.join(QLatin1Char('\n'));
    }

    QString text = existing;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + block();
}

QString pipeWireDropInText()
{
    return QStringLiteral("# Written by Reelwright: its virtual audio device, a null sink.\n"
                          "pulse.cmd = [\n"
                          "    { cmd = \"load-module\" args = \"%1 %2\" flags = [ \"nofail\" ] }\n"
                          "]\n")
        .arg(moduleName(), moduleArguments());
}

bool persistForPulseAudio(bool* changed, platform::Error* error)
{
    const QString path = writablePath(pulseAudioScriptPath());
    QString existing;
    if (!readText(path, &existing, error))
        return false;
    return writeIfChanged(path, existing, scriptWithBlock(existing), changed, error);
}

bool persistForPipeWire(bool* changed, platform::Error* error)
{
    const QString path = writablePath(pipeWireDropInPath());
    QString existing;
    if (!readText(path, &existing, error))
        return false;
    return writeIfChanged(path, existing, pipeWireDropInText(), changed, error);
}

} // namespace VirtualDeviceConfiguration
