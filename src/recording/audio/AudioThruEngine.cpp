/*
 * Plays one device's input through to another's output, with a ring of frames between two stream
 * threads. Start sizes the ring and the work block, opens both streams and waits until both
 * callbacks report Running. From then on the input callback stores its blocks under their sample
 * times, and output() fetches the frames lying thruOffset earlier and mixes them in. Stop asks the
 * callbacks to end through the state atomics and joins their threads before the work block goes,
 * an order that changes must keep.
 */
#include "recording/audio/AudioThruEngine.h"

#include "recording/audio/ZTAudioKextLog.h"

#include "platform/pulse/PulseDeviceIO.h"
#include "platform/pulse/PulseDevices.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Output blocks in a row that found nothing, or lagged far behind, before the
// output measures ioDelta again (about 85 ms at 48 kHz).
constexpr uint32_t kResyncAfterMisses = 8;

int64_t nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}


} // namespace

AudioThruEngine::AudioThruEngine()
{
    for (int k = 0; k < kMaxChannels; ++k)
        channelMap[k] = k;
}

// The streams hold a pointer to this engine as their client, so both have to be gone before its
// members are.
AudioThruEngine::~AudioThruEngine()
{
    Stop();
    removeCallbacks();
}

void AudioThruEngine::SetInputDevice(AudioDeviceID deviceID)
{
    Stop();
    inputDevice.Init(deviceID, true);
    SetBufferSize(bufferFrames);
    ringBuffer.Clear();
    Start();
}

void AudioThruEngine::SetOutputDevice(AudioDeviceID deviceID)
{
    Stop();
    outputDevice.Init(deviceID, false);
    SetBufferSize(bufferFrames);
    Start();
}

void AudioThruEngine::SetDevices(AudioDeviceID inputID, AudioDeviceID outputID)
{
    Stop();
    if (inputID != kAudioDeviceUnknown)
        inputDevice.Init(inputID, true);
    if (outputID != kAudioDeviceUnknown)
        outputDevice.Init(outputID, false);
}

void AudioThruEngine::SetBufferSize(uint32_t frames)
{
    bufferFrames = frames;
    inputDevice.SetBufferSize(frames);
    outputDevice.SetBufferSize(frames);
}

// A negative value shortens the delay. While running, the new offset reaches the output through
// the atomic thruOffset; while stopped, the value waits for Start.
void AudioThruEngine::SetExtraLatency(int32_t frames)
{
    extraLatencyFrames = frames;
    if (isRunning.load())
        ComputeThruOffset();
}

// Calls while running are ignored without a sign to the caller, because output() reads the plain
// array on its own thread. The output channel is not checked here: output() skips a negative one
// or one beyond the block's channels, so -1 mutes an input.
void AudioThruEngine::SetChannelMap(int inputChannel, int outputChannel)
{
    if (inputChannel < 0 || inputChannel >= kMaxChannels || isRunning.load())
        return;
    channelMap[inputChannel] = outputChannel;
}

int AudioThruEngine::ChannelMap(int inputChannel) const
{
    return inputChannel >= 0 && inputChannel < kMaxChannels ? channelMap[inputChannel] : -1;
}

uint32_t AudioThruEngine::GetOutputNchnls() const
{
    return outputDevice.deviceID != kAudioDeviceUnknown ? outputDevice.CountChannels() : 0;
}

OSStatus AudioThruEngine::MatchSampleRate(bool useInputRate)
{
    inputDevice.UpdateFormat();
    outputDevice.UpdateFormat();
    if (inputDevice.format.mSampleRate == outputDevice.format.mSampleRate)
        return 0;
    const OSStatus status = useInputRate ? outputDevice.SetSampleRate(inputDevice.format.mSampleRate)
                                         : inputDevice.SetSampleRate(outputDevice.format.mSampleRate);
    ZTAudioKextLog::console(QString::asprintf("reset sample rate to %f", outputDevice.format.mSampleRate));
    return status;
}

void AudioThruEngine::Start()
{
    if (isRunning.load() || inputDevice.deviceID == kAudioDeviceUnknown
        || outputDevice.deviceID == kAudioDeviceUnknown)
        return;
    // A device played into itself (no real output was left to choose) would
    // loop its own sound for ever.
    if (platform::PulseDevices::wouldFeedBack(inputDevice.serverName, outputDevice.serverName)) {
        ZTAudioKextLog::console(QStringLiteral("Error - play-through would feed the device back into itself"));
        return;
    }
    if (inputDevice.format.mSampleRate != outputDevice.format.mSampleRate) {
        MatchSampleRate(false);
        if (inputDevice.format.mSampleRate != outputDevice.format.mSampleRate) {
            ZTAudioKextLog::console(QString::asprintf("Error - sample rate mismatch: %f / %f",
                                                      inputDevice.format.mSampleRate, outputDevice.format.mSampleRate));
            return;
        }
    }

    // Two seconds of the input's frames.
    const uint32_t bytesPerFrame = inputDevice.format.mBytesPerFrame;
    inputChannels = inputDevice.format.mChannelsPerFrame;
    if (bytesPerFrame == 0 || inputChannels == 0 || inputDevice.format.mSampleRate <= 0) {
        ZTAudioKextLog::console(QStringLiteral("give up to start."));
        return;
    }
    // At 48 kHz this is 96000 frames. It must come before the streams open, since allocation may
    // not run beside Store or Fetch.
    ringBuffer.Allocate(bytesPerFrame, uint32_t(inputDevice.format.mSampleRate * 2));

    // Twice the input's block, so 512 input frames allow output blocks of up to 1024; output()
    // caps its fetch at this size.
    workBufferFrames = inputDevice.bufferFrames * 2;
    workBuffer = std::make_unique<float[]>(size_t(workBufferFrames) * inputChannels);
    std::fill_n(workBuffer.get(), size_t(workBufferFrames) * inputChannels, 0.0f);
    consecutiveMisses = 0;
    ioDelta.store(0);
    lastInputSampleTime.store(0);
    thruOffset.store(0);
    latencyFrames.store(thruLatency());

    // These precede the streams because a callback moves on to Running only from Starting, and
    // ComputeThruOffset stores zero unless isRunning is set.
    isRunning.store(true);
    inputState.store(CallbackState::Starting);
    outputState.store(CallbackState::Starting);

    inputIO = std::make_unique<platform::PulseDeviceIO>(platform::PulseDeviceIO::Direction::Record,
                                                        inputDevice.serverName);
    bool started = inputIO->startInput(inputDevice.format.mSampleRate, inputDevice.bufferFrames,
                                       &AudioThruEngine::InputIOProc, this);
    outputProc = inputDevice.CountChannels() == 2 ? &AudioThruEngine::OutputIOProc : &AudioThruEngine::OutputIOProc16;
    if (started) {
        outputIO = std::make_unique<platform::PulseDeviceIO>(platform::PulseDeviceIO::Direction::Playback,
                                                             outputDevice.serverName);
        started = outputIO->startOutput(outputDevice.bufferFrames,
                                        outputDevice.bufferFrames + outputDevice.safetyOffset, outputProc, this);
    }
    // A stream that could not even open will never run: no need to wait for it.
    const int64_t began = nowMicroseconds();
    // The output turns Running only after the input has, so an input without blocks also ends in
    // the timeout. Start returns with both callbacks past Starting or both streams joined, so a
    // late store of Running cannot overwrite Stop's Stopping.
    while (started && !(inputState.load() == CallbackState::Running && outputState.load() == CallbackState::Running)) {
        if (nowMicroseconds() - began > kStartTimeoutMicroseconds)
            started = false;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(kStartPollMicroseconds));
    }
    if (started) {
        ComputeThruOffset();
        return;
    }

    isRunning.store(false);
    ZTAudioKextLog::console(QStringLiteral("give up to start."));
    removeCallbacks();
    inputState.store(CallbackState::Idle);
    outputState.store(CallbackState::Idle);
    workBuffer.reset();
    ComputeThruOffset();
}

bool AudioThruEngine::Stop()
{
    if (!isRunning.load())
        return false;
    isRunning.store(false);
    inputState.store(CallbackState::Stopping);
    outputState.store(CallbackState::Stopping);

    const int64_t began = nowMicroseconds();
    // Each callback sees Stopping at its next run, sets Idle and answers false. If either fails to
    // do so within a second, the streams are joined from here and the states set by hand.
    while (inputState.load() != CallbackState::Idle || outputState.load() != CallbackState::Idle) {
        if (nowMicroseconds() - began > kStopTimeoutMicroseconds) {
            ZTAudioKextLog::console(QStringLiteral("given up to stop"));
            removeCallbacks();
            inputState.store(CallbackState::Idle);
            outputState.store(CallbackState::Idle);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kStopPollMicroseconds));
    }
    // Needed on the normal path too: a callback stores Idle before it has returned, so the join
    // must come before the work block is freed. After a timeout the pointers are already null and
    // this does nothing.
    removeCallbacks();
    workBuffer.reset();
    workBufferFrames = 0;
    return true;
}

void AudioThruEngine::removeCallbacks()
{
    // Joins each stream's thread: no callback runs after this.
    if (inputIO)
        inputIO->stop();
    if (outputIO)
        outputIO->stop();
    inputIO.reset();
    outputIO.reset();
}

double AudioThruEngine::thruLatency() const
{
    return double(inputDevice.bufferFrames) + double(inputDevice.safetyOffset) + double(outputDevice.safetyOffset)
        + double(outputDevice.bufferFrames) + double(extraLatencyFrames);
}

// The offset turns an output time into an input time. With both buffers at 512 and no other
// latency, latency is 1024. If the last input block began at 9000 when the output was at 10000,
// ioDelta is 1000 and the offset 2024, so that output time fetches from 7976, 1024 frames before
// 9000.
void AudioThruEngine::ComputeThruOffset()
{
    if (!isRunning.load()) {
        thruOffset.store(0);
        return;
    }
    const double latency = thruLatency();
    latencyFrames.store(latency);
    thruOffset.store(latency + ioDelta.load());
}

bool AudioThruEngine::InputIOProc(void* client, const float* frames, uint32_t frameCount, uint32_t channels,
                                  double sampleTime)
{
    auto* self = static_cast<AudioThruEngine*>(client);
    const CallbackState state = self->inputState.load();
    if (state == CallbackState::Stopping) {
        self->inputState.store(CallbackState::Idle);
        return false;
    }
    if (state == CallbackState::Starting)
        self->inputState.store(CallbackState::Running);
    self->lastInputSampleTime.store(sampleTime);
    // The ring's frame size was fixed from the input format, so a block of another width would be
    // misread. It is left out, and the output then counts misses.
    if (channels == self->inputChannels)
        self->ringBuffer.Store(frames, frameCount, int64_t(uint64_t(sampleTime)));
    return true;
}

bool AudioThruEngine::OutputIOProc(void* client, float* frames, uint32_t frameCount, uint32_t channels,
                                   double sampleTime)
{
    return static_cast<AudioThruEngine*>(client)->output(frames, frameCount, channels, sampleTime);
}

bool AudioThruEngine::OutputIOProc16(void* client, float* frames, uint32_t frameCount, uint32_t channels,
                                     double sampleTime)
{
    return static_cast<AudioThruEngine*>(client)->output(frames, frameCount, channels, sampleTime);
}

bool AudioThruEngine::output(float* frames, uint32_t frameCount, uint32_t channels, double sampleTime)
{
    const CallbackState state = outputState.load();
    if (state == CallbackState::Stopping) {
        outputState.store(CallbackState::Idle);
        return false;
    }
    if (state == CallbackState::Starting) {
        // The first run after the input ran only measures the clocks' distance.
        if (inputState.load() == CallbackState::Running) {
            ioDelta.store(sampleTime - lastInputSampleTime.load());
            outputState.store(CallbackState::Running);
        }
        return true;
    }
    if (!workBuffer)
        return true;

    const uint32_t count = std::min(frameCount, workBufferFrames);
    const uint32_t c = inputChannels;
    float* work = workBuffer.get();
    const double first = sampleTime - thruOffset.load();
    const double newest = lastInputSampleTime.load();
    bool copied = false;
    // A negative start has no frame in the ring; it skips the fetch and counts as a miss below.
    if (first >= 0)
        ringBuffer.Fetch(work, count, int64_t(uint64_t(first)), &copied);

    if (copied) {
        for (uint32_t k = 0; k < c; ++k) {
            const int mapped = k < uint32_t(kMaxChannels) ? channelMap[k] : -1;
            if (mapped < 0 || uint32_t(mapped) >= channels)
                continue;
            // Adds instead of assigning, so several inputs mapped to one output are summed. Both
            // blocks are interleaved: frame 3 on channel 1 of a stereo output is sample 3 * 2 + 1
            // = 7.
            for (uint32_t i = 0; i < count; ++i)
                frames[size_t(i) * channels + uint32_t(mapped)] += work[size_t(i) * c + k];
        }
        std::fill_n(work, size_t(count) * c, 0.0f);
    }

    // Frames the ring did not hold, or frames far older than the latency
    // asks for (a device that delivered a long block at once), block after
    // block: measure the clocks' distance again.
    const double latency = latencyFrames.load();
    // With latency 1024, a fetch starting more than 2048 frames before the newest input block is
    // lagging. Its frames have still been mixed in; only the miss count grows.
    const bool lagging = newest - first > 2 * latency;
    if (copied && !lagging) {
        consecutiveMisses = 0;
    } else if (++consecutiveMisses >= kResyncAfterMisses && inputState.load() == CallbackState::Running) {
        consecutiveMisses = 0;
        // The same sum as in ComputeThruOffset, from fresh times, so the next fetches start about
        // latency frames before the newest input block. The count restarts, so another measurement
        // takes at least eight further bad blocks.
        const double delta = sampleTime - newest;
        ioDelta.store(delta);
        thruOffset.store(latency + delta);
        resyncs.fetch_add(1);
    }
    return true;
}
