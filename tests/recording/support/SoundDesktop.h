#pragma once
// The test desktop's sound server from desktop tests: pactl, and the virtual
// device loaded for a test when the server lacks it.
//
// Not thread-safe: one test thread drives it.

#include "support/MediaProbe.h"

#include <QString>
#include <QStringList>

namespace sounddesktop {

inline QString pactl(const QStringList& arguments)
{
    return QString::fromUtf8(mediaprobe::run(QStringLiteral("pactl"), arguments, 10000)).trimmed();
}

// Loads a module for the life of the object.
class Module {
public:
    Module(const QString& name, const QStringList& arguments)
    {
        m_index = pactl(QStringList{QStringLiteral("load-module"), name} + arguments);
    }
    ~Module()
    {
        if (!m_index.isEmpty())
            pactl({QStringLiteral("unload-module"), m_index});
    }
    bool isLoaded() const { return !m_index.isEmpty(); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

private:
    QString m_index;
};

// Loads the virtual device when the server lacks it, and unloads what it loaded.
class VirtualDevice {
public:
    static constexpr const char* kName = "Brindleway_AudioDevice";
    VirtualDevice()
    {
        if (pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                .contains(QLatin1String(kName)))
            return;
        m_module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=") + QLatin1String(kName),
                          QStringLiteral("sink_properties=device.description=") + QLatin1String(kName)});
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

} // namespace sounddesktop
