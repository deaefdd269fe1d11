#pragma once
// The sound server from desktop tests, through pactl: volumes in percent and
// the virtual device "Brindleway_AudioDevice" loaded for a test when the
// server lacks it. Tests that use them hold testenv::DesktopLock("sound").
//
// Header-only. Any thread (each call runs pactl).

#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pulsetools {

inline const QString kVirtualDevice = QStringLiteral("Brindleway_AudioDevice");

inline QString pactl(const QStringList& arguments)
{
    return QString::fromUtf8(mediaprobe::run(QStringLiteral("pactl"), arguments, 10000)).trimmed();
}

// The first channel's volume of a "sink" or "source" in percent; -1 when unknown.
inline int volumePercent(const QString& kind, const QString& name)
{
    const QString text = pactl({QStringLiteral("get-%1-volume").arg(kind), name});
    const auto match = QRegularExpression(QStringLiteral("(\\d+)%")).match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
inline int sinkVolume(const QString& name)
{
    return volumePercent(QStringLiteral("sink"), name);
}
inline int sourceVolume(const QString& name)
{
    return volumePercent(QStringLiteral("source"), name);
}
// Returns once the server reports the new volume (PipeWire's server does a
// moment after it answered).
inline void setVolume(const QString& kind, const QString& name, int percent)
{
    pactl({QStringLiteral("set-%1-volume").arg(kind), name, QStringLiteral("%1%").arg(percent)});
    testenv::spinUntil([&] { return volumePercent(kind, name) == percent; }, 2000);
}

// Loads the virtual device when the server lacks it, and unloads what it loaded.
class VirtualDevice {
public:
    VirtualDevice()
    {
        if (pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).contains(kVirtualDevice))
            return;
        m_module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=") + kVirtualDevice,
                          QStringLiteral("sink_properties=device.description=") + kVirtualDevice});
    }
    ~VirtualDevice()
    {
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
    }
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

private:
    QString m_module;
};

} // namespace pulsetools
