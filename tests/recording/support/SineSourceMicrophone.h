#pragma once
// A microphone made by the sound server itself: module-sine-source (a
// steady 1000 Hz tone), the default input while it lives; the default
// before comes back after. Unlike the test desktop's "Mic", it posts its
// samples in blocks of up to two seconds, each ahead of its time, as some
// devices and servers do. Tests that use it hold testenv::DesktopLock("sound").
//
// Header-only. One test thread.

#include "support/PulseTools.h"
#include "support/TestEnvironment.h"

#include <QString>

namespace testsound {

class SineSourceMicrophone {
public:
    static constexpr double kFrequency = 1000.0;

    SineSourceMicrophone()
        : m_before(pulsetools::pactl({QStringLiteral("get-default-source")}))
    {
        m_module = pulsetools::pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                      QStringLiteral("source_name=") + name(), QStringLiteral("frequency=1000")});
        pulsetools::pactl({QStringLiteral("set-default-source"), name()});
        testenv::spinUntil([] { return pulsetools::pactl({QStringLiteral("get-default-source")}) == name(); }, 5000);
    }
    ~SineSourceMicrophone()
    {
        pulsetools::pactl({QStringLiteral("set-default-source"), m_before});
        if (loaded())
            pulsetools::pactl({QStringLiteral("unload-module"), m_module});
        testenv::spinUntil([&] { return pulsetools::pactl({QStringLiteral("get-default-source")}) == m_before; }, 5000);
    }
    SineSourceMicrophone(const SineSourceMicrophone&) = delete;
    SineSourceMicrophone& operator=(const SineSourceMicrophone&) = delete;

    static QString name() { return QStringLiteral("SineMic"); }
    // PipeWire's pulse server has no module-sine-source.
    static bool available() { return !testenv::onPipeWire(); }
    bool loaded() const
    {
        bool number = false;
        m_module.toInt(&number);
        return number;
    }

private:
    QString m_before;
    QString m_module;
};

} // namespace testsound
