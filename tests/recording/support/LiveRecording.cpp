/*
 * Drives the video writer with synthetic capture buffers, so that tests get real recordings,
 * growing or finished, to work on. Buffers are laid out from one capture origin at construction,
 * fed in order up to a chosen second, and the file is then copied while still open or closed by
 * finishing. A second part alters a file on disk by zeroing the entry count of its sample
 * description, and puts it back from the bytes handed out.
 */
#include "recording/support/LiveRecording.h"

#include "platform/media/AudioFileWriter.h"
#include "recording/ZTAVVideoWritter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <future>
#include <thread>

namespace synthetic {

namespace {

QString homePath(const QString& name)
{
    return QDir(testenv::home()).filePath(name);
}

} // namespace

// A chunk is a fiftieth of a second: 960 frames at 48000.
AudioSettings tone(double frequency, double rate)
{
    AudioSettings audio;
    audio.sampleRate = rate;
    audio.channels = 2;
    audio.framesPerChunk = int(rate / 50);
    audio.frequency = frequency;
    return audio;
}

// Returns once the size has held for 400 ms, or silently after 400 polls (at least 8 s) if it
// keeps changing. A missing file has size 0 and so counts as quiet.
void waitUntilQuiet(const QString& path)
{
    qint64 last = -1;
    QElapsedTimer still;
    still.start();
    for (int i = 0; i < 400; ++i) {
        const qint64 size = QFileInfo(path).size();
        if (size != last) {
            last = size;
            still.restart();
        } else if (still.elapsed() >= 400) {
            return;
        }
        QThread::msleep(20);
    }
}

LiveRecording::LiveRecording(const QString& path, double seconds, std::optional<AudioSettings> audio,
                             VideoSettings video)
    : LiveRecording(path, interleavedCapture(video, audio, seconds, captureOrigin()), audio, video)
{
}

LiveRecording::LiveRecording(const QString& path, std::vector<TimedBuffer> capture,
                             std::optional<AudioSettings> audio, VideoSettings video)
    : m_path(path)
    , m_buffers(std::move(capture))
{
    m_writer = ZTAVVideoWritter::initWithOutputFilePath(path, video.width, video.height, audio ? audio->channels : 0,
                                                       audio ? audio->sampleRate : 0.0);
}

// Feeds the buffers stamped before `seconds`, counted from the capture origin. `m_next` outlives
// the call, so a later call with a larger value carries on where this one stopped.
void LiveRecording::feedUntil(double seconds)
{
    const std::int64_t origin = captureOrigin().nanoseconds();
    for (; m_next < m_buffers.size(); ++m_next) {
        const auto& b = m_buffers[m_next];
        if ((b.buffer.presentationTimeStamp().nanoseconds() - origin) / 1e9 >= seconds)
            break;
        // Waits at least 20 s per buffer for the writer to make room; a writer that has stopped
        // recording ends the wait at once, and the assertion below decides.
        for (int i = 0; i < 20000 && m_writer->isRecording() && !m_writer->isReadyForMoreMediaData(b.isVideo); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(m_writer->writeWithSampleBuffer(b.buffer, b.isVideo), WriteResult::Appended);
    }
}

QString LiveRecording::snapshot(const QString& name)
{
    waitUntilQuiet(m_path);
    const QString copy = homePath(name);
    // QFile::copy does not overwrite, so a copy left under the same name would make it fail.
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(m_path, copy));
    return copy;
}

std::pair<bool, QVariantMap> LiveRecording::finish()
{
    std::promise<std::pair<bool, QVariantMap>> done;
    auto result = done.get_future();
    m_writer->stopWritingWithFinishWrittingWithBlock(
        [&done](bool ok, const QVariantMap& info) { done.set_value({ok, info}); });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return {false, {{"timeout", true}}};
    return result.get();
}

void makeRecordingWithTrack(const QString& folder, const QString& base, bool finished)
{
    const QString work = homePath("work-" + base);
    QDir().mkpath(work);
    LiveRecording recording(work + "/recording.mp4", 3.2, tone(440.0));
    recording.feedUntil(3.2);
    platform::AudioFileWriter track;
    ASSERT_TRUE(track.open(work + "/track.m4a", {}));
    const platform::MediaTime origin = captureOrigin();
    // 160 chunks of 960 frames at 48 kHz, 20 ms apart, make 3.2 s, the length of the recording.
    for (int i = 0; i < 160; ++i) {
        const auto chunk = sineChunk(48000, 2, 960, 1000, std::int64_t(i) * 960);
        ASSERT_TRUE(track.append(
            audioBuffer(chunk, platform::MediaTime::fromNanoseconds(origin.nanoseconds() + i * 20'000'000LL))));
    }
    waitUntilQuiet(recording.path());
    if (finished) {
        ASSERT_TRUE(track.finish());
        ASSERT_TRUE(recording.finish().first);
    }
    // With `finished` false both files are copied while their writers are still open, so the
    // copies lack whatever finishing adds; the writers are closed only afterwards.
    ASSERT_TRUE(QFile::copy(recording.path(), folder + "/" + base + ".mp4"));
    ASSERT_TRUE(QFile::copy(work + "/track.m4a", folder + "/" + base + ".m4a"));
    if (!finished) {
        track.finish();
        recording.finish();
    }
}

namespace {

// Where the entry count of the file's first sample description lies.
qint64 sampleDescriptionEntries(QFile& file)
{
    const qint64 stsd = file.readAll().indexOf("stsd");
    return stsd < 0 ? -1 : stsd + 8; // after the type, the version and flags
}

} // namespace

// Returns the four bytes it replaced, for mendSampleDescription, or an empty array on failure.
QByteArray refuseSampleDescription(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    const qint64 at = sampleDescriptionEntries(file);
    if (at < 0 || !file.seek(at))
        return {};
    // The search read to the end of the file, and this read moves on by four, hence a seek before
    // each access.
    const QByteArray entries = file.read(4);
    if (entries.size() != 4 || !file.seek(at) || file.write(QByteArray(4, '\0')) != 4)
        return {};
    return entries;
}

void mendSampleDescription(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the count was zeroed, not the type before it, so the same search finds the same place.
    const qint64 at = sampleDescriptionEntries(file);
    ASSERT_GE(at, 0);
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace synthetic
