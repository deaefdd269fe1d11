/*
 * Reads media files back for tests, mostly by running ffprobe, ffmpeg or gst-launch-1.0 and
 * parsing what they print; box layout and raw bytes are read from the file directly. The tools go
 * through run(), where a null result means failure and an empty but non-null one means success
 * without output. Callers either test for null or let it parse into an empty result. No state is
 * kept between calls, so each question about a file starts its tool again and blocks until it
 * ends.
 */
#include "support/MediaProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace mediaprobe {

namespace {

// ffprobe writes some numbers as JSON strings ("duration": "1.500000") and others as plain
// numbers, so both forms are read. A missing value or text such as "N/A" gives 0, which a caller
// cannot tell from a real zero.
double number(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    return ok ? d : 0.0;
}

// Strings are parsed straight to 64 bits, so a large value keeps its last digits instead of being
// rounded through a double.
qint64 integer(const QJsonValue& value)
{
    if (value.isDouble())
        return static_cast<qint64>(value.toDouble());
    bool ok = false;
    const qint64 n = value.toString().toLongLong(&ok);
    return ok ? n : 0;
}

// Frame rates come as fractions: "30000/1001" gives about 29.97. An unknown rate, "0/0", gives 0
// instead of NaN, and text without a slash is read as a plain number.
double rate(const QString& text)
{
    const QStringList parts = text.split('/');
    if (parts.size() != 2)
        return text.toDouble();
    const double den = parts[1].toDouble();
    return den != 0.0 ? parts[0].toDouble() / den : 0.0;
}

} // namespace

// Returns the program's standard output, or a null array when it could not start, timed out,
// crashed or exited with a code other than 0. On a failed start or a timeout, standardError gets a
// message made here; otherwise it gets what the program wrote there. The timeout is counted in
// waits of 100 ms, so it is approximate.
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs, QString* standardError)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        if (standardError)
            *standardError = QStringLiteral("could not start %1").arg(program);
        return QByteArray();
    }
    // A program that reads its input sees end of file at once instead of waiting for more.
    process.closeWriteChannel();
    QByteArray out;
    // Read as it comes, so a large output never fills the pipe.
    while (!process.waitForFinished(100)) {
        out += process.readAllStandardOutput();
        timeoutMs -= 100;
        if (timeoutMs <= 0) {
            process.kill();
            process.waitForFinished(5000);
            if (standardError)
                *standardError = QStringLiteral("%1 timed out").arg(program);
            return QByteArray();
        }
    }
    // Picks up what arrived between the last read in the loop and the exit.
    out += process.readAllStandardOutput();
    if (standardError)
        *standardError = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    // A silent success can leave a null array, which callers would take for failure.
    if (out.isNull())
        out = QByteArray("");
    return out;
}

QList<StreamInfo> ProbeResult::streamsOfType(const QString& codecType) const
{
    QList<StreamInfo> list;
    for (const StreamInfo& s : streams)
        if (s.codecType == codecType)
            list.append(s);
    return list;
}

ProbeResult probe(const QString& path)
{
    ProbeResult result;
    QString err;
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path},
                               60000, &err);
    // Tests for null, not for empty: an empty but successful answer goes on to the format check at
    // the end.
    if (out.isNull()) {
        result.error = err.isEmpty() ? QStringLiteral("ffprobe failed") : err;
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    result.raw = root;
    const QJsonObject format = root.value("format").toObject();
    result.formatName = format.value("format_name").toString();
    result.duration = number(format.value("duration"));
    result.bitRate = integer(format.value("bit_rate"));
    result.formatTags = format.value("tags").toObject();
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject o = v.toObject();
        StreamInfo s;
        // 0 is a valid stream index, so a missing one is marked with -1.
        s.index = o.value("index").toInt(-1);
        s.codecType = o.value("codec_type").toString();
        s.codecName = o.value("codec_name").toString();
        s.profile = o.value("profile").toString();
        s.pixFmt = o.value("pix_fmt").toString();
        s.width = o.value("width").toInt();
        s.height = o.value("height").toInt();
        // ffprobe gives the sample rate as a string, for which QJsonValue::toInt() would return 0.
        s.sampleRate = static_cast<int>(integer(o.value("sample_rate")));
        s.channels = o.value("channels").toInt();
        s.channelLayout = o.value("channel_layout").toString();
        s.bitRate = integer(o.value("bit_rate"));
        s.duration = number(o.value("duration"));
        s.startTime = number(o.value("start_time"));
        s.avgFrameRate = rate(o.value("avg_frame_rate").toString());
        s.nbFrames = integer(o.value("nb_frames"));
        s.raw = o;
        result.streams.append(s);
    }
    // Output that is not valid JSON parses to empty objects, so it too ends up here without a
    // format name.
    result.ok = !result.formatName.isEmpty();
    if (!result.ok)
        result.error = QStringLiteral("ffprobe gave no format");
    return result;
}

GstreamerDecode decodeWithGstreamer(const QString& path)
{
    GstreamerDecode decoded;
    // fakesink announces every buffer it takes (-v prints each), with its
    // times: "pts: 0:00:01.000000000, duration: 0:00:00.033333333".
    QString errors;
    // The pipeline takes the first video track of an MP4 or QuickTime file through an H.264
    // decoder; other content makes it fail. With sync=false the sink takes buffers as fast as they
    // are decoded, not at their play times.
    const QByteArray out = run(QStringLiteral("gst-launch-1.0"),
                               {"-v", "filesrc", "location=" + path, "!", "qtdemux", "name=d", "d.video_0", "!",
                                "avdec_h264", "!", "fakesink", "silent=false", "sync=false"},
                               120000, &errors);
    if (out.isNull()) {
        decoded.error = errors.isEmpty() ? QStringLiteral("gst-launch-1.0 failed") : errors;
        return decoded;
    }
    // "0:01:02.500000000" gives 0 * 3600 + 1 * 60 + 2.5 = 62.5 seconds; text without exactly three
    // parts gives -1.
    const auto seconds = [](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(':'));
        return parts.size() == 3 ? parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble() : -1.0;
    };
    // The pattern accepts "none" for the duration but not for the pts, so a buffer without a
    // timestamp is left out, while one without a duration is kept with -1. The two lists therefore
    // stay the same length.
    static const QRegularExpression buffer(
        QStringLiteral("last-message = chain .*pts: ([0-9:.]+), duration: ([0-9:.]+|none)"));
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = buffer.match(line);
        if (!match.hasMatch())
            continue;
        decoded.pts.push_back(seconds(match.captured(1)));
        decoded.durations.push_back(match.captured(2) == QLatin1String("none") ? -1.0 : seconds(match.captured(2)));
    }
    // Says that the pipeline ran to its end, not that a buffer was found; a caller that needs
    // frames checks pts as well.
    decoded.ok = true;
    return decoded;
}

// Packets come in the order they are stored, which is decoding order: with B-frames the pts can
// step backwards. A failed ffprobe run gives an empty list.
QList<PacketInfo> packets(const QString& path, const QString& stream)
{
    QList<PacketInfo> list;
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-select_streams", stream, "-print_format", "json", "-show_entries",
                                "packet=pts,pts_time,dts_time,duration_time,size,pos,flags", path});
    const QJsonArray array = QJsonDocument::fromJson(out).object().value("packets").toArray();
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        PacketInfo p;
        p.pts = number(o.value("pts_time"));
        p.dts = number(o.value("dts_time"));
        p.duration = number(o.value("duration_time"));
        // In ticks of the stream's time base, while pts, dts and duration are in seconds.
        p.ptsValue = integer(o.value("pts"));
        p.size = integer(o.value("size"));
        // -1 marks an unknown position, since 0 would read as the start of the file.
        p.position = o.contains("pos") ? integer(o.value("pos")) : -1;
        p.keyFrame = o.value("flags").toString().contains('K');
        list.append(p);
    }
    return list;
}

// Entry i holds the bits of the packets presented in second i: 1000 bytes at 2.3 s add 8000 to
// entry 2. Seconds without packets before the last used one stay 0, and negative times count
// towards second 0. The order of the packets does not matter.
std::vector<double> bitsPerSecond(const QString& path, const QString& stream)
{
    std::vector<double> bits;
    for (const PacketInfo& p : packets(path, stream)) {
        // A hair under a whole second is that second (times in a 90 kHz
        // scale do not always land on it exactly).
        const auto second = std::size_t(std::max(0.0, std::floor(p.pts + 1e-6)));
        if (bits.size() <= second)
            bits.resize(second + 1, 0.0);
        bits[second] += 8.0 * double(p.size);
    }
    return bits;
}

std::vector<double> framePresentationTimes(const QString& path, const QString& stream)
{
    std::vector<double> times;
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-select_streams", stream, "-print_format", "json", "-show_entries",
                                "frame=pts_time,best_effort_timestamp_time", path});
    const QJsonArray array = QJsonDocument::fromJson(out).object().value("frames").toArray();
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        // A frame without its own pts falls back to the time the decoder estimated; with neither,
        // number() gives 0.
        const QJsonValue t = o.contains("pts_time") ? o.value("pts_time") : o.value("best_effort_timestamp_time");
        times.push_back(number(t));
    }
    return times;
}

// Hops from box to box without reading their contents. A box starts with a 32-bit big-endian size,
// which includes the header, and a four-character type: after a box of 32 bytes at offset 0, the
// next header is read at 32.
QStringList topLevelBoxes(const QString& path)
{
    QStringList boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 offset = 0;
    const qint64 size = file.size();
    while (offset + 8 <= size) {
        file.seek(offset);
        // 16 bytes leave room for the 64-bit size that may follow the type; near the end of the
        // file 8 are enough.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 boxSize = qFromBigEndian<quint32>(header.constData());
        const QString type = QString::fromLatin1(header.mid(4, 4));
        // A size of 1 means the real size is in the 64-bit field after the type, as a large mdat
        // needs; 0 means the box runs to the end of the file.
        if (boxSize == 1 && header.size() >= 16)
            boxSize = qFromBigEndian<quint64>(header.constData() + 8);
        else if (boxSize == 0)
            boxSize = static_cast<quint64>(size - offset);
        boxes.append(type);
        // A size smaller than the header itself cannot be stepped over sensibly, so the walk ends
        // with this type as the last one listed.
        if (boxSize < 8)
            break;
        offset += static_cast<qint64>(boxSize);
    }
    return boxes;
}

bool moovAfterMdat(const QString& path)
{
    const QStringList boxes = topLevelBoxes(path);
    const int mdat = boxes.indexOf("mdat");
    const int moov = boxes.indexOf("moov");
    // False as well when either box is missing, as indexOf then gives -1. With several of a kind,
    // the first of each counts.
    return mdat >= 0 && moov > mdat;
}

int countTopLevelBoxes(const QString& path, const QString& type)
{
    return int(topLevelBoxes(path).count(type));
}

// Decodes the file and throws the pictures and sound away; an empty result means ffmpeg had
// nothing to report. Messages count even when ffmpeg exits with 0, because it carries on after
// many decoding errors.
QString decodeErrors(const QString& path, double fromSeconds)
{
    QStringList arguments{"-nostdin", "-v", "error"};
    // Placed before -i, -ss seeks in the input instead of decoding and dropping everything up to
    // that time. A negative value starts at the beginning.
    if (fromSeconds >= 0.0)
        arguments << "-ss" << QString::number(fromSeconds, 'f', 3);
    // The null output keeps the file's own time base: with the default (the
    // frame rate), two frames captured closer together than one frame period,
    // as a late frame and the punctual one after it are, would collide there
    // and be reported as a fault of the file.
    arguments << "-i" << path << "-enc_time_base" << "-1" << "-f" << "null" << "-";
    QString errors;
    // A failure without a message must not look like the empty text that stands for success.
    if (run(QStringLiteral("ffmpeg"), arguments, 120000, &errors).isNull() && errors.isEmpty())
        errors = QStringLiteral("ffmpeg failed");
    return errors.trimmed();
}

H264Timing h264Timing(const QString& path)
{
    QString trace;
    // The headers are printed to standard error as log lines at the info level, so that is what
    // gets parsed. The result of run() is not looked at: without a trace, value() finds nothing
    // and present stays false.
    run(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-v", "info", "-i", path, "-map", "0:v:0", "-frames:v", "1", "-c", "copy", "-bsf:v",
         "trace_headers", "-f", "null", "-"},
        60000, &trace);
    H264Timing timing;
    // Lines as "[trace_headers @ 0x...] 91  num_units_in_tick  0...01 = 1".
    const auto value = [&](const QString& name) -> qint64 {
        // The first line naming the field wins and its last word is the value: the sample line
        // above gives 1. A field that is not found gives -1.
        for (const QString& line : trace.split(QLatin1Char('\n'))) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            const int at = int(words.indexOf(name));
            if (at >= 0 && words.size() > at + 1 && words.last() != name)
                return words.last().toLongLong();
        }
        return -1;
    };
    timing.present = value(QStringLiteral("timing_info_present_flag")) == 1;
    // The stream carries the fields below only when the flag is 1; otherwise they keep their
    // defaults.
    if (!timing.present)
        return timing;
    timing.numUnitsInTick = value(QStringLiteral("num_units_in_tick"));
    timing.timeScale = value(QStringLiteral("time_scale"));
    timing.fixedFrameRate = value(QStringLiteral("fixed_frame_rate_flag")) == 1;
    return timing;
}

QByteArray head(const QString& path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// x264 embeds its version and settings as readable text in the stream, ended by a zero byte. The
// text is found only if it starts within the first searchBytes of the file; otherwise the result
// is a null string.
QString x264SettingsText(const QString& path, qint64 searchBytes)
{
    const QByteArray bytes = head(path, searchBytes);
    const int at = bytes.indexOf("x264 - core");
    if (at < 0)
        return QString();
    int end = bytes.indexOf('\0', at);
    // The searched part ended inside the text, so what there is of it is returned.
    if (end < 0)
        end = bytes.size();
    return QString::fromLatin1(bytes.mid(at, end - at));
}

std::vector<int> Picture::pixel(int x, int y) const
{
    // Rows follow each other without padding, three bytes a pixel: in a picture 640 wide, pixel
    // (2, 1) starts at (640 + 2) * 3 = 1926.
    const qsizetype at = (static_cast<qsizetype>(y) * width + x) * 3;
    if (x < 0 || y < 0 || x >= width || y >= height || at + 2 >= rgb.size())
        return {-1, -1, -1};
    // Where char is signed, a channel value of 200 would come out as -56 without the casts. Real
    // values are 0 to 255, so the -1 above cannot be mistaken for one.
    return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
            static_cast<unsigned char>(rgb[at + 2])};
}

Picture decodePicture(const QString& path, double seconds, int width, int height)
{
    Picture picture;
    const QByteArray out = run(QStringLiteral("ffmpeg"),
                               {"-v", "error", "-ss", QString::number(seconds, 'f', 3), "-i", path, "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // Raw video carries no dimensions, so the byte count is the check that one frame of the
    // expected size came: 1920x1080 needs 6220800 bytes. Nothing is scaled; a failed run or
    // another size gives an empty picture.
    if (out.size() != static_cast<qsizetype>(width) * height * 3)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.rgb = out;
    return picture;
}

// The fps filter repeats or drops frames to reach a steady rate, so picture i shows about i / fps
// seconds into the video. The width and height must be the video's own, because the output is cut
// into pictures by byte count alone.
QList<Picture> decodePictures(const QString& path, double fps, int width, int height)
{
    QList<Picture> pictures;
    const QByteArray out = run(QStringLiteral("ffmpeg"),
                               {"-v", "error", "-i", path, "-vf", "fps=" + QString::number(fps, 'f', 3), "-f",
                                "rawvideo", "-pix_fmt", "rgb24", "-"});
    const qsizetype frameBytes = static_cast<qsizetype>(width) * height * 3;
    // With a frame size of 0 the loop below would never move on.
    if (frameBytes <= 0)
        return pictures;
    // An incomplete frame at the end is left out.
    for (qsizetype at = 0; at + frameBytes <= out.size(); at += frameBytes) {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.rgb = out.mid(at, frameBytes);
        pictures.append(picture);
    }
    return pictures;
}

Samples decodeAudio(const QString& path, int sampleRate, int channels, const QString& stream)
{
    Samples samples;
    const QByteArray out = run(QStringLiteral("ffmpeg"),
                               {"-v", "error", "-i", path, "-map", "0:" + stream, "-f", "f32le", "-acodec", "pcm_f32le",
                                "-ar", QString::number(sampleRate), "-ac", QString::number(channels), "-"});
    if (out.isNull())
        return samples;
    samples.sampleRate = sampleRate;
    samples.channels = channels;
    // Counts values, not frames: one second of stereo at 48000 Hz is 384000 bytes, or 96000
    // interleaved floats. The copy relies on the host storing floats as little-endian, like the
    // f32le output.
    samples.data.resize(out.size() / sizeof(float));
    std::memcpy(samples.data.data(), out.constData(), samples.data.size() * sizeof(float));
    return samples;
}

// Estimates the peak amplitude of one frequency in one channel with the Goertzel algorithm, which
// computes a single frequency of a Fourier transform. Invalid arguments or no samples give 0.
double toneAmplitude(const std::vector<float>& interleaved, int channels, int channel, double sampleRate,
                     double frequency)
{
    if (channels <= 0 || channel < 0 || channel >= channels || sampleRate <= 0)
        return 0.0;
    const std::size_t n = interleaved.size() / channels;
    if (n == 0)
        return 0.0;
    // Over 50 ms pieces (20 Hz wide), averaged: the recorders keep their
    // sound on the monotonic clock by inserting or dropping a frame now and
    // then, which moves a tone's phase; one transform over everything would
    // see that as a weaker tone.
    const std::size_t piece = std::min(n, std::max<std::size_t>(1, std::size_t(sampleRate / 20)));
    // The phase the tone advances per frame. At 48000 Hz a piece is 2400 frames, in which a 1000
    // Hz tone makes exactly 50 turns.
    const double w = 2.0 * M_PI * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double sum = 0.0;
    std::size_t pieces = 0;
    // The filter state starts afresh for each piece, so a phase jump disturbs just the piece it
    // falls in. Frames left over after the last whole piece are not counted.
    for (std::size_t begin = 0; begin + piece <= n; begin += piece) {
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = begin; i < begin + piece; ++i) {
            const double s0 = interleaved[i * channels + channel] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        // A sine of amplitude A over N frames has the magnitude A * N / 2, so 2 / N scales it
        // back: 0.5 over 2400 frames gives 600, and 2 * 600 / 2400 is 0.5 again. Rounding can push
        // the power slightly below 0, where sqrt would give NaN.
        sum += 2.0 * std::sqrt(std::max(0.0, power)) / static_cast<double>(piece);
        ++pieces;
    }
    return pieces > 0 ? sum / double(pieces) : 0.0;
}

// Hashes the packets as stored, without decoding, so two files give the same hash when the stream
// was copied unchanged, while encoding it again normally changes it.
QString streamHash(const QString& path, const QString& stream)
{
    const QByteArray out = run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:" + stream, "-c",
                                                           "copy", "-f", "streamhash", "-hash", "md5", "-"});
    if (out.isNull())
        return QString();
    // "0,v,MD5=..." per stream.
    const QString text = QString::fromLatin1(out).trimmed();
    const int at = text.indexOf("MD5=");
    // "0,v,MD5=ab12" gives "ab12". If the selection matches several streams, the first one's hash
    // is returned; without the marker, the whole text is.
    return at >= 0 ? text.mid(at + 4).section('\n', 0, 0).trimmed() : text;
}

} // namespace mediaprobe
