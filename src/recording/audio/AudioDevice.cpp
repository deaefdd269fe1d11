/*
 * Describes one side of a sound device: its server name, stream format, block size and volume.
 * Init looks the device up and fills the fields, with UpdateFormat reading the format from the
 * server by the name found. Block size and input rate are only stored here for the streams to use,
 * while the volume methods look the device up afresh at each call and act on its sink.
 */
#include "recording/audio/AudioDevice.h"

#include "platform/pulse/PulseDeviceIO.h"
#include "platform/pulse/PulseDevices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Blocks a stream keeps in hand beyond the one being processed.
constexpr uint32_t kOutputAheadBlocks = 3;
constexpr uint32_t kInputLateBlocks = 1;

} // namespace

void AudioDevice::Init(AudioDeviceID id, bool input)
{
    deviceID = id;
    isInput = input;
    serverName.clear();
    name.clear();
    format = AudioStreamBasicDescription {};
    // A rate asked of the previous device must not override the rate UpdateFormat reads for the
    // new one.
    m_requestedRate = 0;
    if (id == kAudioDeviceUnknown)
        return;
    const std::optional<SHAudioDevice> device = SHAudioHardwareGetDevice(id);
    if (!device)
        return;
    name = device->name;
    serverName = input ? device->sourceName : device->sinkName;
    // Run again even for an unchanged size, because the safety offset depends on the side. It
    // needs deviceID and isInput set, and UpdateFormat needs serverName, hence the order.
    SetBufferSize(bufferFrames);
    UpdateFormat();
}

void AudioDevice::setFormat(double sampleRate, uint32_t channels)
{
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    // Four bytes per float sample: stereo gives 8 bytes a frame, and a packet of linear PCM is one
    // frame.
    format.mBytesPerFrame = channels * 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerPacket = format.mBytesPerFrame;
}

void AudioDevice::UpdateFormat()
{
    if (serverName.isEmpty())
        return;
    const auto direction = isInput ? platform::PulseDeviceIO::Direction::Record
                                   : platform::PulseDeviceIO::Direction::Playback;
    const std::optional<platform::PulseDeviceIO::Format> read =
        platform::PulseDeviceIO::deviceFormat(direction, serverName);
    if (!read) {
        // An unreadable side ends with 0 channels, which also makes SetSampleRate refuse a rate
        // for an input.
        format = AudioStreamBasicDescription {};
        return;
    }
    setFormat(isInput && m_requestedRate > 0 ? m_requestedRate : read->sampleRate, read->channels);
}

// With 512 frames an output gets a safety offset of 1536 and an input 512. A size of 0 is raised
// to 1.
void AudioDevice::SetBufferSize(uint32_t frames)
{
    if (deviceID == kAudioDeviceUnknown)
        return;
    bufferFrames = std::max<uint32_t>(frames, 1);
    safetyOffset = bufferFrames * (isInput ? kInputLateBlocks : kOutputAheadBlocks);
}

OSStatus AudioDevice::SetSampleRate(double sampleRate)
{
    if (isInput && sampleRate > 0 && format.mChannelsPerFrame > 0) {
        m_requestedRate = sampleRate;
        format.mSampleRate = sampleRate;
        return 0;
    }
    if (format.mSampleRate == sampleRate && sampleRate > 0)
        return 0;
    // Refused: the format is read again so that it shows the rate the server reports.
    UpdateFormat();
    return -1;
}

uint32_t AudioDevice::CountChannels() const { return format.mChannelsPerFrame; }

bool AudioDevice::IsVolumeAvailableForMaster() const
{
    const std::optional<SHAudioDevice> device = SHAudioHardwareGetDevice(deviceID);
    return device && device->hasOutput();
}

bool AudioDevice::IsVolumeAvailableForChannels() const { return false; }

void AudioDevice::SetVolumeScalar(float value)
{
    const std::optional<SHAudioDevice> device = SHAudioHardwareGetDevice(deviceID);
    if (device && device->hasOutput())
        platform::PulseDevices::setVolume(platform::PulseSide::Sink, device->sinkName, std::clamp(value, 0.0f, 1.0f));
}

float AudioDevice::GetVolumeScalar() const
{
    const std::optional<SHAudioDevice> device = SHAudioHardwareGetDevice(deviceID);
    if (!device || !device->hasOutput())
        return 0;
    return float(platform::PulseDevices::volume(platform::PulseSide::Sink, device->sinkName).value_or(0.0));
}

float AudioDevice::GetVolumeDB() const
{
    // The server's own cubic volume scale: dB = 60 log10(scalar).
    const float scalar = GetVolumeScalar();
    // The logarithm has no value at 0, so silence is minus infinity. A scalar of 1 gives 0 dB, 0.5
    // about -18 dB.
    if (scalar <= 0)
        return -std::numeric_limits<float>::infinity();
    return float(60.0 * std::log10(double(scalar)));
}

char* AudioDevice::GetName(char* buffer, uint32_t size) const
{
    if (!buffer || size == 0)
        return buffer;
    const QByteArray bytes = name.toUtf8();
    // One byte is kept for the terminator: with a size of 5, "Speaker" becomes "Spea".
    const size_t length = std::min<size_t>(size_t(bytes.size()), size - 1);
    std::memcpy(buffer, bytes.constData(), length);
    buffer[length] = '\0';
    return buffer;
}
