#pragma once
// One audio device seen from one side, as the play-through engine uses it:
// the input side of a device is its sound-server source (for our null sinks,
// the sink's monitor), the output side its sink. Properties are read from the
// server when Init or UpdateFormat runs; the I/O itself is PulseDeviceIO's.
//
// The "safety offset" of a side is what its stream keeps buffered beyond one
// block: the playback stream is kept filled that many frames ahead of what is
// heard, and a record block may arrive up to that late.
//
// Threading: owned and used by one controlling thread; the I/O callbacks read
// only the fields that Init and the setters wrote before the streams started.

#include "recording/audio/CoreAudioHelpers.h"

#include <QString>
#include <cstdint>

// The stream format of one side: interleaved 32-bit float linear PCM.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

inline constexpr uint32_t kAudioFormatLinearPCM = 0x6C70636D; // 'lpcm'
inline constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;
// The block size the play-through asks of both devices.
inline constexpr uint32_t kAudioDeviceDefaultBufferFrames = 512;

class AudioDevice {
public:
    AudioDevice() = default;
    AudioDevice(AudioDeviceID deviceID, bool isInput) { Init(deviceID, isInput); }

    // Stores both; for a non-zero ID finds the side's server name and reads
    // its format. A device without that side keeps an empty format.
    void Init(AudioDeviceID deviceID, bool isInput);
    // Reads the format again (a rate set with SetSampleRate stays).
    void UpdateFormat();
    // The block size the streams will ask for; the device takes any size.
    void SetBufferSize(uint32_t frames);
    // The input side converts to any rate (its stream asks the server for it);
    // the output side plays at the sink's own rate and refuses another.
    // Answers 0 when the format now has that rate.
    OSStatus SetSampleRate(double sampleRate);
    // Channels of the side; 0 when it cannot be read.
    uint32_t CountChannels() const;

    // The output side's volume (the sink's, all channels together).
    bool IsVolumeAvailableForMaster() const;
    bool IsVolumeAvailableForChannels() const; // false: channels are not set one by one
    void SetVolumeScalar(float value);
    float GetVolumeScalar() const;
    float GetVolumeDB() const;
    // The device's name as a C string in the buffer (cut to fit); answers the buffer.
    char* GetName(char* buffer, uint32_t size) const;

    bool Valid() const { return deviceID != kAudioDeviceUnknown && !serverName.isEmpty(); }

    AudioDeviceID deviceID = kAudioDeviceUnknown;
    bool isInput = false;
    uint32_t safetyOffset = 0;
    uint32_t bufferFrames = kAudioDeviceDefaultBufferFrames;
    AudioStreamBasicDescription format;
    // The side's sound-server name (source or sink); empty when none.
    QString serverName;
    QString name;

private:
    void setFormat(double sampleRate, uint32_t channels);
    double m_requestedRate = 0; // input side: the rate asked for with SetSampleRate
};
