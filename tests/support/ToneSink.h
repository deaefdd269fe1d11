#pragma once
// Low-latency sound of a test's own, on either sound server (PipeWire's pulse
// server has no module-sine):
//   - TonePlayback: a sine played by pacat in small fragments into a sink
//     (the default output when none is named), as a program plays sound;
//   - ToneSink: a null sink of the given name with a tone played into it,
//     recorded from the sink's monitor (by default 440 Hz, amplitude 0.5,
//     mono into the sink's own channels);
//   - ToneMicrophone: an input of that name as a microphone is one (not a
//     monitor, so the program lists it among the microphones): a source over
//     the monitor of a ToneSink of its own, the tone in every channel.
// Each goes again with its object.
//
// Header-only; construct and destroy on one thread.

#include "support/MediaProbe.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace testenv {

struct Tone {
    double frequency = 440.0;
    double amplitude = 0.5;
    int channels = 1; // the same sine in each
};

class TonePlayback {
public:
    TonePlayback(const QString& sinkName, const Tone& tone, double seconds = 30.0)
    {
        if (!m_file.open())
            return;
        constexpr int kRate = 48000;
        const int channels = std::max(1, tone.channels);
        std::vector<float> samples(std::size_t(seconds * kRate) * std::size_t(channels));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(tone.amplitude * std::sin(2.0 * M_PI * tone.frequency * double(i / channels) / kRate));
        m_file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float)));
        m_file.flush();
        m_player.setStandardInputFile(m_file.fileName());
        QStringList arguments{QStringLiteral("--playback"), QStringLiteral("--raw"),
                              QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                              QStringLiteral("--channels=%1").arg(channels), QStringLiteral("--latency-msec=20")};
        if (!sinkName.isEmpty())
            arguments << QStringLiteral("--device=") + sinkName;
        m_player.start(QStringLiteral("pacat"), arguments);
        m_started = m_player.waitForStarted(5000);
    }
    ~TonePlayback()
    {
        if (m_player.state() != QProcess::NotRunning) {
            m_player.kill();
            m_player.waitForFinished(2000);
        }
    }
    TonePlayback(const TonePlayback&) = delete;
    TonePlayback& operator=(const TonePlayback&) = delete;

    bool started() const { return m_started; }

private:
    QTemporaryFile m_file;
    QProcess m_player;
    bool m_started = false;
};

class ToneSink {
public:
    explicit ToneSink(const QString& sinkName, double seconds = 30.0, const Tone& tone = {}, int sinkChannels = 0)
        : m_sinkName(sinkName)
    {
        QStringList arguments{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=") + sinkName,
                              QStringLiteral("sink_properties=device.description=") + sinkName};
        if (sinkChannels > 0)
            arguments << QStringLiteral("channels=%1").arg(sinkChannels);
        m_module = QString::fromUtf8(mediaprobe::run(QStringLiteral("pactl"), arguments).trimmed());
        if (m_module.isEmpty())
            return;
        m_playback = std::make_unique<TonePlayback>(sinkName, tone, seconds);
        m_playing = m_playback->started() && waitUntilRunning();
    }
    ~ToneSink()
    {
        m_playback.reset();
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
    std::unique_ptr<TonePlayback> m_playback;
    bool m_playing = false;
};

class ToneMicrophone {
public:
    // `tone.channels` is the microphone's channel count.
    ToneMicrophone(const QString& name, const Tone& tone, double seconds = 60.0)
        : m_name(name)
        , m_feed(name + QStringLiteral("Feed"), seconds, tone, std::max(1, tone.channels))
    {
        if (!m_feed.ok())
            return;
        m_module = QString::fromUtf8(
            mediaprobe::run(QStringLiteral("pactl"),
                            {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                             QStringLiteral("master=") + m_feed.source(), QStringLiteral("source_name=") + name,
                             QStringLiteral("source_properties=device.description=") + name})
                .trimmed());
    }
    ~ToneMicrophone()
    {
        if (!m_module.isEmpty())
            mediaprobe::run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
    }
    ToneMicrophone(const ToneMicrophone&) = delete;
    ToneMicrophone& operator=(const ToneMicrophone&) = delete;

    bool ok() const { return m_feed.ok() && !m_module.isEmpty(); }
    QString name() const { return m_name; }

private:
    QString m_name;
    ToneSink m_feed;
    QString m_module;
};

} // namespace testenv
