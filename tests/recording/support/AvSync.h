#pragma once
// Measuring how sound and picture line up in a recording: short tone bursts
// played into a sink at chosen instants of the monotonic clock, a window
// that flashes at the same instants, and the analysis of the recorded file
// (where each flash and each burst begins).
//
// How a file is read: the frames around each flash bound the instant file
// time 0 had on the monotonic clock (the flash falls between the last dark
// and the first bright frame); over many flashes at different phases of the
// frame clock that bound narrows to about a millisecond. A burst's offset is
// then where it begins in the file, on the monotonic clock, less the instant
// it was played at: positive when the sound comes late against the picture.
//
// Threading: BurstPlayer may be used from any thread (its stream runs on its
// own loop thread); Flasher on the main thread only; the analysis anywhere.

#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace avsync {

std::int64_t monotonicNowNs();
// Sleeps until the instant, then spins the last millisecond.
void waitUntil(std::int64_t ns);

// What plays bursts at chosen instants.
class BurstSink {
public:
    virtual ~BurstSink() = default;
    // A sine burst (frequency 0: white noise) from `atNs` on.
    virtual void burstAt(std::int64_t atNs, double frequency, double seconds, float amplitude = 0.5f) = 0;
    // Where each burst was placed, on the monotonic clock, in order.
    virtual std::vector<std::int64_t> placedNs() const = 0;
};

// A playback stream into one sink that plays silence without a break and
// places each burst where the sound server says its first sample will play
// at the instant asked for.
class BurstPlayer : public BurstSink {
public:
    static constexpr int kRate = 48000;

    explicit BurstPlayer(const QString& sinkName);
    ~BurstPlayer() override;
    BurstPlayer(const BurstPlayer&) = delete;
    BurstPlayer& operator=(const BurstPlayer&) = delete;

    // Connects and starts playing silence; false with the reason when not.
    bool start(QString* error = nullptr);
    // Instants closer than the stream's lead (some tens of milliseconds) are
    // played as soon as possible.
    void burstAt(std::int64_t atNs, double frequency, double seconds, float amplitude = 0.5f) override;
    std::vector<std::int64_t> placedNs() const override;

    struct Stream;

private:
    std::unique_ptr<Stream> m_stream;
};

// A microphone on a clock of its own: a sound-server source
// (module-pipe-source, mono, 48 kHz as far as the server knows) fed by a
// thread of ours that writes `rateRatio` times 48 000 frames a second of the
// monotonic clock, a couple of milliseconds at a time, as they fall due
// (1.01: the microphone runs 1 % fast against the system sound). Silence,
// and each burst from the frame due at its instant. Frames the server does
// not take in time are dropped, as a device's are.
class PacedMicrophone : public BurstSink {
public:
    static constexpr int kRate = 48000;

    PacedMicrophone(const QString& sourceName, double rateRatio);
    ~PacedMicrophone() override; // stops the thread and unloads the source
    PacedMicrophone(const PacedMicrophone&) = delete;
    PacedMicrophone& operator=(const PacedMicrophone&) = delete;

    // Loads the source and starts writing; false with the reason when not.
    bool start(QString* error = nullptr);
    QString sourceName() const { return m_sourceName; }
    void burstAt(std::int64_t atNs, double frequency, double seconds, float amplitude = 0.5f) override;
    std::vector<std::int64_t> placedNs() const override;

    struct Feeder;

private:
    QString m_sourceName;
    std::unique_ptr<Feeder> m_feeder;
};

// The frames a second a sound-server source delivers against the monotonic
// clock, counted over `seconds` (after a second to settle) by a record
// stream asking for 48 kHz mono (the server converts at the nominal rates,
// so a source 1 % fast gives 48 480); 0 when it cannot be recorded.
double deliveredFramesPerSecond(const QString& sourceName, double seconds);

// A black square window, on top of everything, that turns white.
class Flasher {
public:
    // `rect` in X11 pixels of the root window.
    explicit Flasher(const QRect& rect);
    ~Flasher();
    // Changes the colour and waits until the X server has it.
    void setLit(bool lit);

private:
    std::unique_ptr<QWidget> m_window;
};

// While a recording runs: after 1.5 s to settle, a flash and a burst (of
// `tone`, 0 for noise) every second, at a phase of the frame clock that
// changes every time; returns the flashes' instants. Main thread only: it
// runs the event loop while it waits.
std::vector<std::int64_t> flashAndBurst(Flasher& flasher, BurstSink& player, int events, double tone,
                                        double burstSeconds);
// The same with a burst of its own tone into each of several sinks at each
// flash.
struct TonedSink {
    BurstSink* sink;
    double tone;
};
std::vector<std::int64_t> flashAndBurst(Flasher& flasher, const std::vector<TonedSink>& sinks, int events,
                                        double burstSeconds);

// A flash as the recording shows it: the times of the last grab before it
// and of the first frame with it (file seconds).
struct FlashFrames {
    double before = 0.0;
    double first = 0.0;
};
// The flashes in a recording of a flashing window (bright frames after dark
// ones), in order; `crop` (pixels of the picture, top left) is where the
// window is when the recording holds more than it. A picture that did not
// change is not in the file again, so the last grab before a flash is taken
// to be one frame period (`framesPerSecond`) before its first frame, or the
// dark frame before it where that is later.
std::vector<FlashFrames> flashesIn(const QString& path, const QRect& crop = QRect(), double framesPerSecond = 30.0);

// The bursts of `frequency` (0: of noise, by its power) in the recording's
// audio (file seconds), in order: where the tone rises above half its level
// after at least `quietSeconds` without it, and where it last falls below.
struct Burst {
    double begin = 0.0;
    double end = 0.0;
};
std::vector<Burst> burstsIn(const QString& path, double frequency, double quietSeconds = 0.3);

// The monotonic instant (ns) of file time 0: the value most flashes agree on
// (see above). `flashNs` are the instants the flashes were shown.
std::int64_t fileStartNs(const std::vector<FlashFrames>& flashes, const std::vector<std::int64_t>& flashNs);

} // namespace avsync
