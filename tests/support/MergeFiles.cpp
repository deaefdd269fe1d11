/*
 * Makes short recordings and audio tracks by running ffmpeg, and reads files back as stream facts,
 * decoded samples and tone levels. A recording carries 440 Hz and a track 1000 Hz, so the tone
 * level in a half-second window tells which source is heard there. For that, probe finds the rate
 * and channel count, decoded passes them to the decoder, and toneAmplitude cuts the window.
 * Failures of the tools are recorded as Google Test failures and do not stop the caller.
 */
#include "support/MergeFiles.h"

#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>

namespace mergefiles {

namespace {

void runTool(const QString& program, const QStringList& arguments)
{
    QString standardError;
    // Null, not empty, marks a failure: ffmpeg writes to a file here, so a good run leaves
    // standard output empty.
    if (mediaprobe::run(program, arguments, 60000, &standardError).isNull())
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << standardError.toStdString();
}

} // namespace

// The tones have ffmpeg's sine amplitude of 1/8, times `gain`.
void makeRecording(const QString& path, bool withAudio, bool withVideo, double gain)
{
    QStringList args{"-v", "error", "-y"};
    if (withVideo)
        args << "-f" << "lavfi" << "-i" << "testsrc=size=320x240:rate=30";
    if (withAudio)
        args << "-f" << "lavfi" << "-i" << "sine=frequency=440:sample_rate=48000";
    // Both generated sources are endless, so this limit is what ends the file. It stands after the
    // inputs to apply to the output.
    args << "-t" << QString::number(kVideoSeconds);
    if (withVideo)
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
    if (withAudio)
        args << "-af" << QString("volume=%1").arg(gain) << "-c:a" << "aac" << "-b:a" << "128k" << "-ac" << "2";
    args << path;
    runTool("ffmpeg", args);
}

void makeTrack(const QString& path, double seconds, double gain)
{
    runTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100", "-t",
                       QString::number(seconds), "-af", QString("volume=%1").arg(gain), "-ac", "2", "-c:a", "aac",
                       "-b:a", "128k", path});
}

QByteArray sha256(const QString& path)
{
    return QCryptographicHash::hash(testfiles::readFile(path), QCryptographicHash::Sha256).toHex();
}

Probe probe(const QString& path)
{
    const mediaprobe::ProbeResult result = mediaprobe::probe(path);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    Probe probe;
    probe.formatDuration = result.duration;
    const auto video = result.streamsOfType("video");
    const auto audio = result.streamsOfType("audio");
    probe.videoStreams = int(video.size());
    probe.audioStreams = int(audio.size());
    if (!video.isEmpty())
        probe.videoDuration = video.first().duration;
    // first() needs a non-empty list; without audio the rate and channel count stay 0.
    if (!audio.isEmpty()) {
        probe.audioCodec = audio.first().codecName;
        probe.sampleRate = audio.first().sampleRate;
        probe.channels = audio.first().channels;
        probe.audioDuration = audio.first().duration;
    }
    return probe;
}

// The file's audio at its own rate and channel count.
mediaprobe::Samples decoded(const QString& path)
{
    const Probe info = probe(path);
    return mediaprobe::decodeAudio(path, info.sampleRate, info.channels);
}

// Amplitude of one frequency in the first channel over [from, from + 0.5 s);
// -1 when the audio ends before.
double toneAmplitude(const mediaprobe::Samples& samples, double frequency, double from)
{
    // Whole frames are counted before multiplying by the channels, so the window begins on channel
    // 0. At 48000 Hz stereo with from = 1.0, begin is 96000 and length 48000, so 144000 floats
    // must be there.
    const size_t begin = size_t(from * samples.sampleRate) * size_t(samples.channels);
    const size_t length = size_t(samples.sampleRate / 2) * size_t(samples.channels);
    if (samples.channels <= 0 || begin + length > samples.data.size())
        return -1.0;
    const std::vector<float> window(samples.data.begin() + qsizetype(begin),
                                    samples.data.begin() + qsizetype(begin + length));
    return mediaprobe::toneAmplitude(window, samples.channels, 0, samples.sampleRate, frequency);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void MergeFolder::SetUp()
{
    // A fatal failure here makes Google Test skip the test body. Only the paths are set; no file
    // is made.
    ASSERT_TRUE(m_folder.isValid());
    m_recording = m_folder.filePath("Screen Capture 2.mp4");
    m_track = m_folder.filePath("Screen Capture 2.m4a");
}

} // namespace mergefiles
