#pragma once
// Plays what reaches one device's input side (the virtual device's monitor)
// through to a real output: the input callback stores each block in a ring
// addressed by sample time, and the output callback fetches the frames for its
// own sample time, less a computed offset, and adds them into its block.
//
// Each callback has a CallbackState (idle, starting, running, stopping). The
// output's first run after the input runs only measures ioDelta (the output's
// sample time less the input's) and plays nothing.
//
// When fetches keep missing the ring (the two clocks drifted apart), or keep
// finding only frames far older than the latency (a device delivered a long
// block at once), the output measures ioDelta again (a resynchronisation), so
// the play-through recovers instead of falling silent or lagging for good.
//
// Threading: the operations run on one controlling thread; Start and Stop
// wait for the callbacks by polling (1 ms and 5 ms steps). The callbacks run
// on the two streams' own threads; they share only atomics, the SPSC ring and
// the work block (output thread only while running). They allocate nothing and
// take no locks.

#include "recording/audio/AudioDevice.h"
#include "recording/audio/AudioRingBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {
class PulseDeviceIO;
}

class AudioThruEngine {
public:
    static constexpr int kMaxChannels = 64;
    static constexpr int64_t kStartTimeoutMicroseconds = 2000000;
    static constexpr int64_t kStartPollMicroseconds = 1000;
    static constexpr int64_t kStopTimeoutMicroseconds = 1000000;
    static constexpr int64_t kStopPollMicroseconds = 5000;

    AudioThruEngine();
    ~AudioThruEngine(); // stops
    AudioThruEngine(const AudioThruEngine&) = delete;
    AudioThruEngine& operator=(const AudioThruEngine&) = delete;

    // Stop; the input side of that device; both devices asked for bufferFrames;
    // the ring emptied; Start (which needs an output device too).
    void SetInputDevice(AudioDeviceID deviceID);
    // Stop; the output side of that device; both asked for bufferFrames; Start.
    void SetOutputDevice(AudioDeviceID deviceID);
    // Stop; sets each device whose ID is not 0; does not start.
    void SetDevices(AudioDeviceID inputID, AudioDeviceID outputID);
    void SetBufferSize(uint32_t frames);
    void SetExtraLatency(int32_t frames);

    void Start();
    // False when it was not running.
    bool Stop();
    void ComputeThruOffset();
    // Gives the two devices the same rate: the output's the input's rate
    // (useInputRate), else the input's the output's. 0 when they match.
    OSStatus MatchSampleRate(bool useInputRate);
    uint32_t GetOutputNchnls() const;

    bool IsRunning() const { return isRunning.load(); }
    // What a callback is doing; the controlling thread moves it to Starting
    // or Stopping, the callback itself on to Running or Idle.
    enum class CallbackState { Idle, Starting, Running, Stopping };

    CallbackState InputState() const { return inputState.load(); }
    CallbackState OutputState() const { return outputState.load(); }
    double IODelta() const { return ioDelta.load(); }
    double ThruOffset() const { return thruOffset.load(); }
    // How often the output re-measured ioDelta after repeated misses.
    uint64_t Resyncs() const { return resyncs.load(); }
    const AudioDevice& InputDevice() const { return inputDevice; }
    const AudioDevice& OutputDevice() const { return outputDevice; }
    uint32_t BufferFrames() const { return bufferFrames; }
    // Output channel for input channel k; changed only while stopped.
    void SetChannelMap(int inputChannel, int outputChannel);
    int ChannelMap(int inputChannel) const;

    // The device I/O callbacks (client = the engine). Answer false to stop their own stream.
    static bool InputIOProc(void* client, const float* frames, uint32_t frameCount, uint32_t channels,
                            double sampleTime);
    static bool OutputIOProc(void* client, float* frames, uint32_t frameCount, uint32_t channels,
                             double sampleTime);
    static bool OutputIOProc16(void* client, float* frames, uint32_t frameCount, uint32_t channels,
                               double sampleTime);

private:
    using OutputProc = bool (*)(void*, float*, uint32_t, uint32_t, double);

    bool output(float* frames, uint32_t frameCount, uint32_t channels, double sampleTime);
    void removeCallbacks();
    double thruLatency() const;

    // Work block for the output callback: frames of the input format.
    std::unique_ptr<float[]> workBuffer;
    uint32_t workBufferFrames = 0;
    AudioDevice inputDevice;
    AudioDevice outputDevice;
    std::atomic<bool> isRunning {false};
    std::atomic<CallbackState> inputState {CallbackState::Idle};
    std::atomic<CallbackState> outputState {CallbackState::Idle};
    std::atomic<double> lastInputSampleTime {0};
    std::atomic<double> ioDelta {0};
    uint32_t bufferFrames = kAudioDeviceDefaultBufferFrames;
    int32_t extraLatencyFrames = 0;
    std::atomic<double> thruOffset {0};
    // The latency part of thruOffset, for the output's resynchronisation.
    std::atomic<double> latencyFrames {0};
    AudioRingBuffer ringBuffer {4, 88200};
    int channelMap[kMaxChannels];
    OutputProc outputProc = &AudioThruEngine::OutputIOProc;
    uint32_t inputChannels = 0; // of the input format, fixed while running

    // Output thread only: fetches in a row that found nothing.
    uint32_t consecutiveMisses = 0;
    std::atomic<uint64_t> resyncs {0};

    std::unique_ptr<platform::PulseDeviceIO> inputIO;
    std::unique_ptr<platform::PulseDeviceIO> outputIO;
};
