#pragma once
// Looking inside media files from tests, with ffprobe and ffmpeg run through
// QProcess: streams and format (ffprobe JSON), packet times, the MPEG-4 box
// order, the x264 settings text, decoded pictures and samples, a tone
// detector and stream hashes.
//
// Thread-safe: each call runs its own process; blocking (bounded waits).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace mediaprobe {

struct StreamInfo {
    int index = -1;
    QString codecType;  // "video", "audio"
    QString codecName;  // "h264", "aac"
    QString profile;    // "LC", "High"...
    QString pixFmt;     // "yuv420p"
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    QString channelLayout;
    qint64 bitRate = 0;       // 0 when ffprobe gives none
    double duration = 0.0;    // seconds
    double startTime = 0.0;   // seconds
    double avgFrameRate = 0.0;
    qint64 nbFrames = 0;
    QJsonObject raw;          // everything ffprobe said about the stream
};

struct ProbeResult {
    bool ok = false;
    QString error;            // ffprobe's complaint when not ok
    QString formatName;       // "mov,mp4,m4a,3gp,3g2,mj2"
    double duration = 0.0;
    qint64 bitRate = 0;
    QJsonObject formatTags;   // e.g. "major_brand"
    QList<StreamInfo> streams;
    QJsonObject raw;

    QList<StreamInfo> streamsOfType(const QString& codecType) const;
};

// ffprobe -show_format -show_streams of a file.
ProbeResult probe(const QString& path);

struct PacketInfo {
    double pts = 0.0;       // seconds
    double dts = 0.0;
    double duration = 0.0;
    qint64 ptsValue = 0;    // in the stream's time base
    qint64 size = 0;
    qint64 position = -1;   // where its bytes begin in the file
    bool keyFrame = false;
};
// The packets of one stream ("v:0", "a:0"), in file order.
QList<PacketInfo> packets(const QString& path, const QString& stream = QStringLiteral("v:0"));
// The bits of a stream's packets in each whole second of the file: [n]
// holds those whose presentation time is in [n, n + 1) s.
std::vector<double> bitsPerSecond(const QString& path, const QString& stream = QStringLiteral("v:0"));
// Presentation times of the decoded frames of a stream, in seconds, in order.
std::vector<double> framePresentationTimes(const QString& path, const QString& stream = QStringLiteral("v:0"));

// The four-character types of the file's top-level MPEG-4 boxes, in order.
QStringList topLevelBoxes(const QString& path);
// True when a "moov" box follows the "mdat" box (index at the end).
bool moovAfterMdat(const QString& path);
// How many top-level boxes of that type the file has.
int countTopLevelBoxes(const QString& path, const QString& type);
// What ffmpeg reports while decoding every stream of the file to the end
// (from `fromSeconds` when that is not negative): empty for a clean decode.
QString decodeErrors(const QString& path, double fromSeconds = -1.0);
// The first `bytes` of a file.
QByteArray head(const QString& path, qint64 bytes);
// The x264 settings text ("x264 - core ... options: ...") from the first part
// of a file; empty when there is none.
QString x264SettingsText(const QString& path, qint64 searchBytes = 65536);

// One decoded picture at `seconds` as packed RGB (3 bytes per pixel, top row
// first); empty on failure.
struct Picture {
    int width = 0;
    int height = 0;
    QByteArray rgb;
    bool isNull() const { return rgb.isEmpty(); }
    // {r, g, b} at (x, y), top-left origin.
    std::vector<int> pixel(int x, int y) const;
};
Picture decodePicture(const QString& path, double seconds, int width, int height);
// The pictures of the whole video stream sampled at `fps` frames per second,
// in order (the first at time 0); empty on failure.
QList<Picture> decodePictures(const QString& path, double fps, int width, int height);

// The decoded samples of an audio stream as interleaved float at its own
// rate and channel count.
struct Samples {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> data;
    int frameCount() const { return channels > 0 ? static_cast<int>(data.size() / channels) : 0; }
};
Samples decodeAudio(const QString& path, int sampleRate, int channels, const QString& stream = QStringLiteral("a:0"));

// The amplitude of the `frequency` component in one channel of interleaved
// samples (Goertzel over 50 ms pieces, averaged): about 0.5 for a sine of
// amplitude 0.5, near 0 for a frequency that is not there, and a quarter of
// that where the tone sounds a quarter of the time.
double toneAmplitude(const std::vector<float>& interleaved, int channels, int channel, double sampleRate,
                     double frequency);

// The video stream decoded by GStreamer (its own MPEG-4 demuxer and the
// libav H.264 decoder), an independent second player: whether it played to
// the end without an error, and each decoded frame's time and duration.
struct GstreamerDecode {
    bool ok = false;
    QString error;              // what GStreamer said when not ok
    std::vector<double> pts;    // seconds, in order
    std::vector<double> durations;
};
GstreamerDecode decodeWithGstreamer(const QString& path);

// The timing an H.264 stream's sequence parameter set gives (its VUI), as
// ffmpeg's trace_headers reads it; `present` false where it gives none.
struct H264Timing {
    bool present = false;
    bool fixedFrameRate = false;
    qint64 numUnitsInTick = 0;
    qint64 timeScale = 0;
    // Frames a second: a frame is two ticks.
    double frameRate() const { return numUnitsInTick > 0 ? double(timeScale) / (2.0 * double(numUnitsInTick)) : 0.0; }
};
H264Timing h264Timing(const QString& path);

// ffmpeg's stream hash (md5) of one stream copied as it is; empty on failure.
QString streamHash(const QString& path, const QString& stream = QStringLiteral("v:0"));

// Runs a program with arguments, waits up to `timeoutMs`; the standard output,
// or a null array when it could not run or failed.
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 60000,
               QString* standardError = nullptr);

} // namespace mediaprobe
