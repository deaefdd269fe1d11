#include "recording/ZTAudioRecorder.h"

#include "platform/DispatchQueue.h"
#include "platform/MonotonicClock.h"
#include "platform/SystemLog.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/AudioLevelMeter.h"
#include "platform/pulse/PulseAudioCaptureSource.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <thread>
#include <mutex>

namespace {

// The clock capture sources stamp their buffers with.
platform::MediaTime monotonicNow()
{
    return platform::MediaTime::fromNanoseconds(platform::monotonicNowNs());
}

// How long a stop waits for samples the source still owes: sound servers
// deliver up to a couple of seconds late (fixed-latency sources).
constexpr auto kLateSamplesWait = std::chrono::seconds(3);
// A fed take waits for its feed to end, which the feeding recorder does once
// its own devices delivered up to the stop (it waits for them a few seconds).
constexpr auto kFeedEndWait = std::chrono::seconds(10);

constexpr const char* kAudioRecorderErrorDomain = "ZTAudioRecorderErrorDomain";
enum AudioRecorderErrorCode : qint64 { StoppedBeforeStart = 1, AlreadyRecording = 2 };

} // namespace

// The audio file output: the capture stream, the file writer and the queue
// they meet on. Shared with the queue's tasks, so a finish still completes
// after the recorder is gone.
struct ZTAudioRecorder::Output {
    // Guards owner; held across each report so that the recorder cannot go
    // away during one (recursive: a delegate may release the recorder from
    // inside a report).
    std::recursive_mutex ownerMutex;
    ZTAudioRecorder* owner = nullptr;

    platform::AudioLevelMeter meter;
    std::atomic<bool> recording{false};
    std::atomic<std::int64_t> recordedSamples{0};
    std::atomic<int> recordedRate{0};
    std::atomic<qint64> recordedBytes{0};
    static constexpr std::int64_t kNoFirstSample = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> firstSampleNs{kNoFirstSample}; // capture time of the track's time 0

    std::mutex errorMutex; // guards lastError
    std::optional<platform::Error> lastError;

    // Queue thread only.
    std::unique_ptr<platform::AudioFileWriter> writer;
    std::unique_ptr<platform::PulseAudioCaptureSource> source;
    QString path;
    bool writeFailed = false;
    // A stop waiting for the samples up to its instant.
    bool stopping = false;
    std::int64_t stopAtNs = 0;
    std::int64_t inputEndNs = 0; // end of the last sample delivered
    std::uint64_t takeNumber = 0; // counts starts, so a late deadline finds its own take
    bool fed = false;             // the take is fed, not recorded from a device
    bool feedEnded = false;

    std::atomic<std::uint64_t> starts{0}; // takes started (the feed finds its own)
    std::atomic<bool> fedSound{false};    // the take was fed sound, not only silence

    // Last: destroyed first, so the tasks it still runs find the rest intact.
    platform::SerialQueue queue{QStringLiteral("AudioRecord.queue")};

    ~Output()
    {
        if (source)
            source->stop(); // no new buffer after this
    }

    void setLastError(const platform::Error& error)
    {
        std::lock_guard lock(errorMutex);
        lastError = error;
    }

    void report(const std::function<void(ZTAudioRecorder*, AVRecorderDelegate*)>& call)
    {
        std::lock_guard lock(ownerMutex);
        if (owner)
            if (AVRecorderDelegate* d = owner->delegate())
                call(owner, d);
    }

    void reportFinish(const QString& finishedPath)
    {
        report([](ZTAudioRecorder* r, AVRecorderDelegate* d) {
            d->AVRecorderUpdateRecorderStatus(r, statusCode(RecorderStatus::Finishing), {});
        });
        report([&finishedPath](ZTAudioRecorder* r, AVRecorderDelegate* d) {
            d->AVRecorderDidFinishRecorderWithOutputFilePath(r, finishedPath);
        });
    }

    void updateStats()
    {
        if (!writer)
            return;
        const platform::MediaTime d = writer->recordedDuration();
        recordedRate.store(d.timescale);
        recordedSamples.store(d.value);
        recordedBytes.store(writer->recordedFileSize());
        const platform::MediaTime first = writer->firstSampleTime();
        if (first.isValid())
            firstSampleNs.store(first.nanoseconds());
    }

    // Queue thread: what each delivered buffer goes through.
    void take(const platform::SampleBuffer& buffer)
    {
        if (const auto& chunk = buffer.audioChunk()) {
            meter.feed(chunk->samples.data(), chunk->frameCount, chunk->format.channelsPerFrame);
            if (fed && writer && !fedSound.load()
                && std::any_of(chunk->samples.begin(), chunk->samples.end(), [](float v) { return v != 0.0f; }))
                fedSound.store(true);
        }
        if (!writer)
            return;
        if (buffer.presentationTimeStamp().isValid() && buffer.audioChunk() && buffer.audioChunk()->format.sampleRate > 0) {
            const auto& chunk = buffer.audioChunk();
            inputEndNs = buffer.presentationTimeStamp().nanoseconds()
                + std::int64_t(chunk->frameCount * 1e9 / chunk->format.sampleRate);
        }
        platform::Error error;
        if (!writer->append(buffer, &error) && !writeFailed) {
            writeFailed = true; // logged once; the file stays failed
            setLastError(error);
            platform::systemLog(QStringLiteral("Microphone track %1: %2").arg(path, error.localizedDescription()),
                                platform::LogLevel::Error);
        }
        updateStats();
        if (stopping && inputEndNs >= stopAtNs)
            finishFile();
    }

    // Queue thread: the take ends at `at`; the file is completed once the
    // source delivered up to it, or after a bounded wait.
    void stopAt(const platform::MediaTime& at, const std::shared_ptr<Output>& self)
    {
        if (!writer) {
            finishFile();
            return;
        }
        writer->setEndTime(at);
        stopping = true;
        stopAtNs = at.nanoseconds();
        const bool nothingToCome = fed ? feedEnded : (!source || !source->isRunning());
        if (nothingToCome || inputEndNs >= stopAtNs) {
            finishFile();
            return;
        }
        std::thread([self, current = takeNumber, wait = fed ? kFeedEndWait : kLateSamplesWait] {
            std::this_thread::sleep_for(wait);
            self->queue.async([self, current] {
                if (self->stopping && self->takeNumber == current)
                    self->finishFile();
            });
        }).detach();
    }

    // Queue thread: the feed has given all it will.
    void endFeed()
    {
        feedEnded = true;
        if (stopping)
            finishFile();
    }

    // Queue thread: records `device` from now on (none: nothing).
    void switchSource(const std::optional<platform::AudioCaptureDevice>& device)
    {
        if (source) {
            source->stop();
            source.reset();
        }
        if (!device)
            return;
        auto next = std::make_unique<platform::PulseAudioCaptureSource>(device->uniqueID);
        platform::Error error;
        if (!next->start(queue, [this](const platform::SampleBuffer& b) { take(b); }, &error)) {
            // The file is still written; it simply gets no sound.
            setLastError(error);
            platform::systemLog(QStringLiteral("Microphone \"%1\" could not be opened: %2")
                                    .arg(device->localizedName, error.localizedDescription()),
                                platform::LogLevel::Error);
            return;
        }
        source = std::move(next);
    }

    // Queue thread: ends the capture and completes the file.
    void finishFile()
    {
        stopping = false;
        if (source) {
            source->stop();
            source.reset();
        }
        if (writer) {
            platform::Error error;
            if (!writer->finish(&error)) {
                setLastError(error);
                platform::systemLog(QStringLiteral("Microphone track %1 was not completed: %2")
                                        .arg(path, error.localizedDescription()),
                                    platform::LogLevel::Error);
            }
            updateStats();
            writer.reset();
        }
        reportFinish(path);
    }

    // May be let go on its own queue's thread: the queue then ends by itself.
    static std::shared_ptr<Output> make() { return std::make_shared<Output>(); }
};

ZTAudioRecorder::ZTAudioRecorder()
{
    initCaptureSession();
}

ZTAudioRecorder::~ZTAudioRecorder()
{
    if (!m_audioFileOutput)
        return;
    {
        std::lock_guard lock(m_audioFileOutput->ownerMutex);
        m_audioFileOutput->owner = nullptr;
    }
    if (m_audioFileOutput->recording.exchange(false))
        m_audioFileOutput->queue.async([o = m_audioFileOutput, at = monotonicNow()] { o->stopAt(at, o); });
}

bool ZTAudioRecorder::initCaptureSession(platform::Error* error)
{
    ZTAVRecorder::initCaptureSession(error);
    if (m_audioFileOutput) {
        std::lock_guard lock(m_audioFileOutput->ownerMutex);
        m_audioFileOutput->owner = nullptr;
    }
    m_audioFileOutput = Output::make();
    m_audioFileOutput->owner = this;
    return true;
}

bool ZTAudioRecorder::startRecording(const QUrl& fileURL, platform::Error* error)
{
    const std::shared_ptr<Output> o = m_audioFileOutput;
    if (o->recording.load()) {
        platform::setError(error, platform::Error::make(QString::fromLatin1(kAudioRecorderErrorDomain),
                                                        AlreadyRecording,
                                                        QStringLiteral("The microphone is already being recorded.")));
        return false;
    }
    // Nothing that stands at the path is removed: the writer makes a new
    // file or fails to start.
    const QString path = fileURL.toLocalFile();
    setOutputFileURL(fileURL);

    m_audioSettings.insert(AVFormatIDKey, kAudioFormatMPEG4AAC);
    m_audioSettings.insert(AVSampleRateKey, 44100.0f);
    m_audioSettings.insert(AVNumberOfChannelsKey, 2);
    if (m_audioBitRate != 0) {
        m_audioSettings.insert(AVEncoderBitRateKey, m_audioBitRate);
        m_audioSettings.remove(AVEncoderAudioQualityKey);
    } else {
        m_audioSettings.insert(AVEncoderAudioQualityKey, m_audioQuality);
        m_audioSettings.remove(AVEncoderBitRateKey);
    }

    platform::AudioFileWriter::Settings settings;
    settings.sampleRate = int(m_audioSettings.value(AVSampleRateKey).toFloat());
    settings.channels = m_audioSettings.value(AVNumberOfChannelsKey).toInt();
    // The encoder has no quality scale: the high quality is its usual bit rate.
    settings.bitRate = m_audioBitRate != 0 ? m_audioBitRate : kBitRateForHighAudioQuality;

    {
        std::lock_guard lock(o->errorMutex);
        o->lastError.reset();
    }
    o->recordedSamples.store(0);
    o->recordedBytes.store(0);
    o->firstSampleNs.store(Output::kNoFirstSample);
    o->fedSound.store(false);
    o->meter.reset();
    setPausedFlag(false);

    m_startedOnce = true;
    auto writer = std::make_unique<platform::AudioFileWriter>();
    platform::Error openError;
    if (!writer->open(path, settings, &openError)) {
        o->setLastError(openError);
        platform::systemLog(QStringLiteral("Microphone track %1 could not be started: %2")
                                .arg(path, openError.localizedDescription()),
                            platform::LogLevel::Error);
        platform::setError(error, openError);
        // Whoever waits for this recording's end still hears of it.
        o->queue.async([o, path] { o->reportFinish(path); });
        return false;
    }

    o->recording.store(true);
    // Tasks must be copyable: the writer travels in a shared holder.
    auto holder = std::make_shared<std::unique_ptr<platform::AudioFileWriter>>(std::move(writer));
    const platform::MediaTime startedAt = monotonicNow();
    const std::uint64_t number = ++o->starts;
    const bool fed = m_fedInstead;
    o->queue.async([o, path, holder, startedAt, number, fed, device = recordedDevice()] {
        if (o->stopping)
            o->finishFile(); // the previous take stops waiting for late samples
        o->takeNumber = number;
        o->inputEndNs = 0;
        o->path = path;
        o->writeFailed = false;
        o->fed = fed;
        o->feedEnded = false;
        o->writer = std::move(*holder);
        o->writer->setStartTime(startedAt);
        o->updateStats();
        o->switchSource(fed ? std::nullopt : device);
        o->report([](ZTAudioRecorder* r, AVRecorderDelegate* d) {
            d->AVRecorderUpdateRecorderStatus(r, statusCode(RecorderStatus::Started), {});
        });
    });
    return true;
}

void ZTAudioRecorder::stopRecording()
{
    const std::shared_ptr<Output> o = m_audioFileOutput;
    setIsShowAudioLevel(false);
    if (o->recording.exchange(false)) {
        setPausedFlag(false);
        o->queue.async([o, at = monotonicNow()] { o->stopAt(at, o); });
        return;
    }
    if (m_startedOnce)
        return; // already stopped; its finish was reported
    // A stop with nothing started: say so, and still end it, so that nobody
    // waits for a finish that never comes.
    m_startedOnce = true;
    const platform::Error error = platform::Error::make(QString::fromLatin1(kAudioRecorderErrorDomain),
                                                        StoppedBeforeStart,
                                                        QStringLiteral("The microphone recording was stopped before it started."));
    o->setLastError(error);
    platform::systemLog(error.localizedDescription(), platform::LogLevel::Warning);
    const QString path = outputFileURL().toLocalFile();
    o->queue.async([o, path] { o->reportFinish(path); });
}

void ZTAudioRecorder::pauseRecording()
{
    const std::shared_ptr<Output> o = m_audioFileOutput;
    if (isPaused() || !o->recording.load())
        return;
    setPausedFlag(true);
    o->queue.async([o, at = monotonicNow()] {
        if (o->writer)
            o->writer->pause(at);
    });
}

void ZTAudioRecorder::resumeRecording()
{
    const std::shared_ptr<Output> o = m_audioFileOutput;
    if (!o->recording.load() || !isPaused())
        return;
    setPausedFlag(false);
    o->queue.async([o, at = monotonicNow()] {
        if (o->writer)
            o->writer->resume(at);
    });
}

bool ZTAudioRecorder::isPaused() const
{
    return ZTAVRecorder::isPaused();
}

bool ZTAudioRecorder::isRecording() const
{
    return m_audioFileOutput->recording.load();
}

double ZTAudioRecorder::recordingDuration() const
{
    const int rate = m_audioFileOutput->recordedRate.load();
    if (rate <= 0)
        return 0.0;
    return double(m_audioFileOutput->recordedSamples.load() / rate); // whole seconds
}

qint64 ZTAudioRecorder::recordedFileSize() const
{
    return m_audioFileOutput->recordedBytes.load();
}

platform::MediaTime ZTAudioRecorder::fileStartTime() const
{
    const std::int64_t ns = m_audioFileOutput->firstSampleNs.load();
    return ns == Output::kNoFirstSample ? platform::MediaTime::invalid() : platform::MediaTime::fromNanoseconds(ns);
}

void ZTAudioRecorder::setInputAudioDevices(const std::optional<QList<platform::AudioCaptureDevice>>& devices)
{
    if (!devices || devices->isEmpty())
        return;
    m_audioDevice.reset();
    m_otherInputs = *devices;
    followDeviceChange();
}

std::optional<QList<platform::AudioCaptureDevice>> ZTAudioRecorder::inputAudioDevices() const
{
    if (m_otherInputs.isEmpty())
        return std::nullopt;
    return m_otherInputs;
}

void ZTAudioRecorder::setAudioDevice(const std::optional<platform::AudioCaptureDevice>& device)
{
    if (device && m_audioDevice && m_audioDevice->localizedName == device->localizedName)
        return;
    m_audioDevice = device;
    followDeviceChange();
}

SoundFeed ZTAudioRecorder::feed() const
{
    const std::shared_ptr<Output> o = m_audioFileOutput;
    if (!m_fedInstead || !o->recording.load())
        return {};
    const std::uint64_t number = o->starts.load();
    SoundFeed feed;
    feed.take = [o, number](const platform::SampleBuffer& buffer) {
        o->queue.async([o, number, buffer] {
            if (o->takeNumber == number && o->fed)
                o->take(buffer);
        });
    };
    feed.end = [o, number] {
        o->queue.async([o, number] {
            if (o->takeNumber == number && o->fed)
                o->endFeed();
        });
    };
    return feed;
}

bool ZTAudioRecorder::fedSound() const
{
    return m_audioFileOutput->fedSound.load();
}

std::optional<platform::Error> ZTAudioRecorder::lastError() const
{
    std::lock_guard lock(m_audioFileOutput->errorMutex);
    return m_audioFileOutput->lastError;
}

platform::AudioLevelMeter* ZTAudioRecorder::levelMeterForMeasurement()
{
    return &m_audioFileOutput->meter;
}

std::optional<platform::AudioCaptureDevice> ZTAudioRecorder::recordedDevice() const
{
    if (m_audioDevice)
        return m_audioDevice;
    if (!m_otherInputs.isEmpty())
        return m_otherInputs.first();
    return std::nullopt;
}

void ZTAudioRecorder::followDeviceChange()
{
    // A running recording switches to the new input at once (a fed one has
    // none).
    const std::shared_ptr<Output> o = m_audioFileOutput;
    if (!o->recording.load() || m_fedInstead)
        return;
    o->queue.async([o, device = recordedDevice()] {
        if (o->writer)
            o->switchSource(device);
    });
}
