#pragma once
// A low-latency sound source of a test's own, on either sound server: a null
// sink of the given name with a 440 Hz tone (amplitude 0.5) played into it by
// pacat in small fragments, recorded from the sink's monitor. (PipeWire's
// pulse server has no module-sine.) Both go again with the object.
//
// Header-only; construct and destroy on one thread.

#include "support/MediaProbe.h"

#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <cmath>
#include <vector>

namespace testenv {

class ToneSink {
public:
    explicit ToneSink(const QString& sinkName, double seconds = 30.0)
        : m_sinkName(sinkName)
    {
        m_module = QString::fromUtf8(mediaprobe::run(QStringLiteral("pactl"),
                                                     {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                      QStringLiteral("sink_name=") + sinkName,
                                                      QStringLiteral("sink_properties=device.description=") + sinkName})
                                         .trimmed());
        if (m_module.isEmpty() || !m_tone.open())
            return;
        constexpr int kRate = 48000;
        std::vector<float> samples(std::size_t(seconds * kRate));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
        m_tone.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        m_tone.flush();
        m_player.setStandardInputFile(m_tone.fileName());
        m_player.start(QStringLiteral("pacat"),
                       {QStringLiteral("--playback"), QStringLiteral("--device=") + sinkName, QStringLiteral("--raw"),
                        QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                        QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        m_playing = m_player.waitForStarted(5000) && waitUntilRunning();
    }
    ~ToneSink()
    {
        if (m_player.state() != QProcess::NotRunning) {
            m_player.kill();
            m_player.waitForFinished(2000);
        }
        if (!m_module.isEmpty())
            mediaprobe::run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
    }
    ToneSink(const ToneSink&) = delete;
    ToneSink& operator=(const ToneSink&) = delete;

    bool ok() const { return !m_module.isEmpty() && m_playing; }
    QString sinkName() const { return m_sinkName; }
    QString source() const { return m_sinkName + QStringLiteral(".monitor"); }

private:
    // Until the tone plays into the sink: a recording that began before it
    // would set the idle sink's rate instead of the tone.
    bool waitUntilRunning() const
    {
        for (int i = 0; i < 250; ++i) {
            const QByteArray sinks = mediaprobe::run(QStringLiteral("pactl"), {QStringLiteral("list"),
                                                                               QStringLiteral("short"),
                                                                               QStringLiteral("sinks")});
            for (const QByteArray& line : sinks.split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() >= 5 && QString::fromUtf8(fields[1]) == m_sinkName && fields[4].trimmed() == "RUNNING")
                    return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QString m_sinkName;
    QString m_module;
    QTemporaryFile m_tone;
    QProcess m_player;
    bool m_playing = false;
};

} // namespace testenv
