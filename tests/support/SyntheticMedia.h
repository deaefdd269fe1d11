#pragma once
// Synthetic capture for recording and media tests: moving test-pattern
// frames, sine tones, and interleaved streams of both with capture-like
// timestamps, so recorders and writers can be fed without a display or
// sound server.
//
// Thread-safe: pure functions.

#include "platform/media/MediaTime.h"
#include "platform/media/SampleBuffer.h"

#include <memory>
#include <optional>
#include <vector>

namespace synthetic {

// A BGRX frame: colour bars sliding one step per index, with a white square
// moving across, so consecutive frames differ and motion is visible.
std::shared_ptr<platform::VideoFrame> movingPattern(int width, int height, int index);
// A BGRX frame as a screen mostly looks: a still desktop with a window of
// text, where only a small block (a clock's seconds, a cursor blinking in
// typed text) changes from one index to the next. No encoder finds a scene
// cut in it.
std::shared_ptr<platform::VideoFrame> screenPattern(int width, int height, int index);
// An I420 frame of grainy moving content, as a camera or a film gives it: a
// pattern panned a few pixels per index under grain that is new at every
// index. Costs an encoder more than any usual bit rate gives it, picture
// after picture. Numbered index + 1.
std::shared_ptr<platform::VideoFrame> grainyPicture(int width, int height, int index);
// A BGRX frame as the screen source hands it: YUV 4:2:0, its number kept.
std::shared_ptr<platform::VideoFrame> asI420(const platform::VideoFrame& bgrx);
// One colour everywhere (b, g, r), for checks of the picture.
std::shared_ptr<platform::VideoFrame> solidFrame(int width, int height, std::uint8_t b, std::uint8_t g,
                                                 std::uint8_t r);
// The left half one colour, the right half another (for orientation checks).
std::shared_ptr<platform::VideoFrame> splitFrame(int width, int height, std::uint32_t leftRgb, std::uint32_t rightRgb);

// Interleaved float samples of a sine of `frequency` Hz at `amplitude`,
// starting at sample `firstFrame` of the tone (phase-continuous across chunks).
std::shared_ptr<platform::AudioChunk> sineChunk(double sampleRate, int channels, int frameCount, double frequency,
                                                std::int64_t firstFrame, float amplitude = 0.5f);

// A video buffer at `pts` lasting 1/fps (timescale 1e9).
platform::SampleBuffer videoBuffer(std::shared_ptr<const platform::VideoFrame> frame, platform::MediaTime pts,
                                   double fps);
platform::SampleBuffer audioBuffer(std::shared_ptr<const platform::AudioChunk> chunk, platform::MediaTime pts);

struct VideoSettings {
    // movingPattern; screenPattern; screenPattern's first picture handed on
    // at every tick, as the screen source hands on a screen that stood still.
    enum class Content { Moving, Screen, Still };
    int width = 320;
    int height = 240;
    double fps = 30.0;
    Content content = Content::Moving;
};
struct AudioSettings {
    double sampleRate = 48000.0;
    int channels = 2;
    int framesPerChunk = 960; // 20 ms at 48 kHz
    double frequency = 1000.0;
    float amplitude = 0.5f;
};

struct TimedBuffer {
    platform::SampleBuffer buffer;
    bool isVideo = false;
};

// `seconds` of capture starting at `origin` (nanoseconds, like the capture
// clock): video frames every 1/fps (of the settings' content, numbered from 1), and,
// when given, contiguous audio chunks; merged in presentation order. Audio
// starts `audioLead` seconds before the first frame (negative: after it).
std::vector<TimedBuffer> interleavedCapture(const VideoSettings& video, const std::optional<AudioSettings>& audio,
                                            double seconds, platform::MediaTime origin, double audioLead = 0.0);

// A plausible capture-clock origin (CLOCK_MONOTONIC-like, some hours in).
platform::MediaTime captureOrigin();

} // namespace synthetic
