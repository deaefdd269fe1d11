// Screen recordings on the test desktop (two 1920x1080 displays, DUMMY0 the
// primary on the left, DUMMY1 on the right; the sound server's "Mic" is a
// 1000 Hz sine): what lands in the file, the reports, the picture itself.
#include "platform/Displays.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/ZTScreenRecorder.h"
#include "support/Blinker.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/ToneSink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

using platform::DisplayDescription;

namespace {

using Clock = std::chrono::steady_clock;

// Everything the recorder reports, in order.
class Reports : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap& info) override
    {
        std::lock_guard lock(mutex);
        if (status == statusCode(RecorderStatus::Started) && statuses.indexOf(statusCode(RecorderStatus::Started)) < 0)
            startedAt = Clock::now();
        statuses.append(status);
        infos.append(info);
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString& path) override
    {
        std::lock_guard lock(mutex);
        ++finishCount;
        finishPath = path;
        statusesAtFinish = statuses;
    }

    bool has(qint64 status) const
    {
        std::lock_guard lock(mutex);
        return statuses.contains(status);
    }
    bool finished() const
    {
        std::lock_guard lock(mutex);
        return finishCount > 0;
    }

    mutable std::mutex mutex; // guards everything below
    QList<qint64> statuses;
    QList<QVariantMap> infos;
    QList<qint64> statusesAtFinish;
    int finishCount = 0;
    QString finishPath;
    Clock::time_point startedAt;
};

using testenv::spinFor;
using testenv::spinUntil;

// A recording has a frame at every tick of its rate (30 fps here), whether
// the picture changed or not and whether the grab kept up or not.
constexpr double kFramePeriod = 1.0 / 30;

DisplayDescription displayNamed(const QString& connector)
{
    for (const DisplayDescription& d : platform::Displays::activeDisplays())
        if (d.connector == connector)
            return d;
    ADD_FAILURE() << "no display " << connector.toStdString();
    return {};
}

QList<platform::AudioCaptureDevice> micDevice()
{
    return {{QStringLiteral("Mic"), QStringLiteral("Mic")}};
}

// A low-latency sound source of the test's own, so that where a pause begins
// and ends can be seen to a few milliseconds.
// With `withInput` it also holds the input lock (shared, for a window of the
// test's own), taken before the sound lock as every test takes them; both
// come before the tone begins: its 30 s must not run out while the test waits.
class ToneSource {
public:
    explicit ToneSource(bool withInput = false)
        : m_input(withInput ? std::make_unique<testenv::DesktopLock>(QStringLiteral("input"),
                                                                     testenv::DesktopLock::Mode::Shared)
                            : nullptr)
    {
    }
    bool ok() const { return m_tone.ok(); }
    QList<platform::AudioCaptureDevice> devices() const { return {{m_tone.source(), m_tone.sinkName()}}; }

private:
    std::unique_ptr<testenv::DesktopLock> m_input;
    testenv::DesktopLock m_lock {QStringLiteral("sound")};
    testenv::ToneSink m_tone {QStringLiteral("ScreenTone")};
};

// The rate and channels of a sound-server source.
std::pair<int, int> sourceFormat(const QString& name)
{
    const QByteArray out = mediaprobe::run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                                     QStringLiteral("sources")});
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 4 && QString::fromUtf8(fields[1]) == name) {
            // e.g. "float32le 1ch 44100Hz"
            const QList<QByteArray> spec = fields[3].split(' ');
            if (spec.size() >= 3)
                return {spec[2].chopped(2).toInt(), spec[1].chopped(2).toInt()};
        }
    }
    return {0, 0};
}

struct Take {
    QString path;
    double wallSeconds = 0.0; // from the start report to the stop, pauses included
};

struct Script {
    quint32 displayId = 0;
    QRectF rect;
    std::optional<QList<platform::AudioCaptureDevice>> devices;
    int recordMs = 5000;
    int pauseAtMs = -1; // with pauseForMs: one pause in the middle
    int pauseForMs = 0;
    bool cursor = true;
    std::function<void(ZTScreenRecorder&, int elapsedMs)> during; // called while recording
};

class ScreenRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testenv::home() + QStringLiteral("/Movies");
        QDir().mkpath(folder);
    }

    // Starts, waits for the start report, runs the script, stops, waits for
    // the finish report.
    Take record(const Script& script, const QString& name)
    {
        Take take;
        take.path = folder + QLatin1Char('/') + name;
        recorder = std::make_unique<ZTScreenRecorder>();
        recorder->setDelegate(&reports);
        recorder->setRecordRect(script.rect);
        recorder->setOutputFrameRate(30);
        recorder->setCapturesCursor(script.cursor);
        recorder->setScreenDisplayId(script.displayId);
        recorder->setScaleFactor(1.0);
        recorder->setInputAudioDevices(script.devices);
        recorder->setIsShowAudioLevel(true);
        EXPECT_TRUE(recorder->startRecording(QUrl::fromLocalFile(take.path)));
        EXPECT_TRUE(spinUntil([&] { return reports.has(statusCode(RecorderStatus::Started)); }, 10000)) << "no start report";

        QElapsedTimer timer;
        timer.start();
        bool paused = false;
        bool resumed = false;
        while (timer.elapsed() < script.recordMs) {
            const int elapsed = static_cast<int>(timer.elapsed());
            if (script.pauseAtMs >= 0 && !paused && elapsed >= script.pauseAtMs) {
                recorder->pauseRecording();
                paused = true;
            }
            if (paused && !resumed && elapsed >= script.pauseAtMs + script.pauseForMs) {
                recorder->resumeRecording();
                resumed = true;
            }
            if (script.during)
                script.during(*recorder, elapsed);
            spinFor(10);
        }
        const Clock::time_point stopAt = Clock::now();
        recorder->stopRecording();
        EXPECT_TRUE(spinUntil([&] { return reports.finished(); }, 30000)) << "no finish report";
        // For a look at the files after the run.
        const QString keep = qEnvironmentVariable("REELWRIGHT_KEEP_RECORDINGS");
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            QFile::remove(keep + QLatin1Char('/') + name);
            QFile::copy(take.path, keep + QLatin1Char('/') + name);
        }
        std::lock_guard lock(reports.mutex);
        take.wallSeconds = std::chrono::duration<double>(stopAt - reports.startedAt).count();
        return take;
    }

    // The file of a finished take: one H.264 yuv420p stream of `size`,
    // 8000 kbit/s, pictures from the start to the end, the reports 2, then
    // 4, then the finish.
    mediaprobe::ProbeResult expectVideoFile(const Take& take, const QSize& size)
    {
        const mediaprobe::ProbeResult probe = mediaprobe::probe(take.path);
        EXPECT_TRUE(probe.ok) << probe.error.toStdString();
        const auto video = probe.streamsOfType(QStringLiteral("video"));
        EXPECT_EQ(video.size(), 1);
        if (video.size() == 1) {
            EXPECT_EQ(video[0].codecName, QStringLiteral("h264"));
            EXPECT_EQ(video[0].pixFmt, QStringLiteral("yuv420p"));
            EXPECT_EQ(video[0].width, size.width());
            EXPECT_EQ(video[0].height, size.height());
            // A frame at every tick, each lasting one tick.
            const auto frames = mediaprobe::packets(take.path);
            EXPECT_GE(frames.size(), 2);
            for (qsizetype i = 0; i < frames.size(); ++i)
                EXPECT_NEAR(frames[i].duration, kFramePeriod, 0.0005) << "frame " << i << " of " << frames.size();
            EXPECT_NEAR(video[0].avgFrameRate, 30.0, 0.01);
        }
        EXPECT_TRUE(mediaprobe::x264SettingsText(take.path).contains(QStringLiteral("bitrate=8000")));
        std::lock_guard lock(reports.mutex);
        EXPECT_EQ(reports.statusesAtFinish, (QList<qint64>{statusCode(RecorderStatus::Started), statusCode(RecorderStatus::Finishing)}));
        EXPECT_EQ(reports.finishCount, 1);
        EXPECT_EQ(reports.finishPath, take.path);
        return probe;
    }

    void expectAudioLike(const mediaprobe::ProbeResult& probe, const QString& source)
    {
        const auto audio = probe.streamsOfType(QStringLiteral("audio"));
        ASSERT_EQ(audio.size(), 1);
        const auto [rate, channels] = sourceFormat(source);
        ASSERT_GT(rate, 0);
        EXPECT_EQ(audio[0].codecName, QStringLiteral("aac"));
        EXPECT_EQ(audio[0].profile, QStringLiteral("LC"));
        EXPECT_EQ(audio[0].sampleRate, rate);
        EXPECT_EQ(audio[0].channels, channels);
        EXPECT_NEAR(static_cast<double>(audio[0].bitRate), 128000.0, 12800.0);
    }

    // Video times follow each other a tick apart, from the first frame to
    // the last (across a pause too): no hole, whatever stood still.
    void expectSteadyVideoTimes(const QString& path)
    {
        const std::vector<double> times = mediaprobe::framePresentationTimes(path);
        ASSERT_GE(times.size(), 2u);
        for (std::size_t i = 1; i < times.size(); ++i)
            ASSERT_NEAR(times[i] - times[i - 1], kFramePeriod, 0.0005) << "frame " << i << " of " << times.size();
    }

    std::unique_ptr<ZTScreenRecorder> recorder;
    Reports reports;
    QString folder;
};

// A borderless window the window manager leaves alone, at root pixels `rect`.
class PaintedWindow : public QWidget {
public:
    PaintedWindow(const QRect& rect, QColor left, QColor right)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_left(left)
        , m_right(right)
    {
        setGeometry(rect);
        show();
        raise();
        spinFor(800); // mapped, painted and composited
    }

    // Paints the new colours at once, as the X server has them.
    void setColors(QColor left, QColor right)
    {
        m_left = left;
        m_right = right;
        repaint();
        QApplication::sync();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), m_left);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), m_right);
    }

private:
    QColor m_left, m_right;
};

bool near(const std::vector<int>& rgb, int r, int g, int b, int tolerance = 40)
{
    return rgb.size() == 3 && std::abs(rgb[0] - r) <= tolerance && std::abs(rgb[1] - g) <= tolerance
        && std::abs(rgb[2] - b) <= tolerance;
}

} // namespace

TEST_F(ScreenRecorderTest, FullDisplayWithoutSound)
{
    Script script;
    script.displayId = displayNamed(QStringLiteral("DUMMY0")).displayId;
    script.rect = QRectF(0, 0, 1920, 1080);
    script.devices = std::nullopt;
    const Take take = record(script, QStringLiteral("full.mp4"));

    const auto probe = expectVideoFile(take, QSize(1920, 1080));
    EXPECT_TRUE(probe.streamsOfType(QStringLiteral("audio")).isEmpty());
    EXPECT_NEAR(probe.duration, take.wallSeconds, 0.3);
    expectSteadyVideoTimes(take.path);
}

TEST_F(ScreenRecorderTest, RegionWithSoundFromMic)
{
    // Its tone: no other test may change the microphone meanwhile.
    testenv::DesktopLock lock(QStringLiteral("sound"));
    Script script;
    script.displayId = displayNamed(QStringLiteral("DUMMY0")).displayId;
    script.rect = QRectF(100, 150, 641, 361); // odd sizes: recorded as 640 x 360
    script.devices = micDevice();
    const Take take = record(script, QStringLiteral("region-sound.mp4"));

    const auto probe = expectVideoFile(take, QSize(640, 360));
    expectAudioLike(probe, QStringLiteral("Mic"));
    EXPECT_NEAR(probe.duration, take.wallSeconds, 0.3);
    expectSteadyVideoTimes(take.path);
    // The track holds the microphone's tone.
    const auto [rate, channels] = sourceFormat(QStringLiteral("Mic"));
    const mediaprobe::Samples samples = mediaprobe::decodeAudio(take.path, rate, channels);
    ASSERT_GT(samples.frameCount(), rate);
    EXPECT_GT(mediaprobe::toneAmplitude(samples.data, channels, 0, rate, 1000.0), 0.05);
}

TEST_F(ScreenRecorderTest, RegionWithoutSound)
{
    // The main display is the one with the focused window: no other test's
    // window may take the focus meanwhile.
    testenv::DesktopLock input(QStringLiteral("input"));
    Script script;
    script.displayId = 0; // found by the rectangle on the main display
    script.rect = QRectF(300, 200, 400, 300);
    script.devices = std::nullopt;
    const Take take = record(script, QStringLiteral("region.mp4"));

    const auto probe = expectVideoFile(take, QSize(400, 300));
    EXPECT_TRUE(probe.streamsOfType(QStringLiteral("audio")).isEmpty());
    EXPECT_NEAR(probe.duration, take.wallSeconds, 0.3);
    EXPECT_EQ(recorder->screenDisplayId(), displayNamed(QStringLiteral("DUMMY0")).displayId);
}

TEST_F(ScreenRecorderTest, PauseInTheMiddleWithSound)
{
    ToneSource tone(/*withInput=*/true); // the input lock for the square's window
    ASSERT_TRUE(tone.ok());
    // Something that moves in the picture all the time, so any hole shows.
    testenv::Blinker blinker(QRect(100, 700, 200, 200));
    Script script;
    script.displayId = displayNamed(QStringLiteral("DUMMY0")).displayId;
    script.rect = QRectF(0, 0, 800, 600);
    script.devices = tone.devices();
    script.recordMs = 6500;
    script.pauseAtMs = 2500;
    script.pauseForMs = 1500;
    const Take take = record(script, QStringLiteral("paused.mp4"));

    const auto probe = expectVideoFile(take, QSize(800, 600));
    expectAudioLike(probe, QStringLiteral("ScreenTone.monitor"));
    EXPECT_NEAR(probe.duration, take.wallSeconds - 1.5, 0.3);
    // Across the resume picture and sound go on without a hole.
    expectSteadyVideoTimes(take.path);
    const auto audio = probe.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(audio.size(), 1);
    EXPECT_NEAR(audio[0].duration, probe.duration, 0.3);
}

TEST_F(ScreenRecorderTest, KnownPictureOnTheSecondDisplay)
{
    const DisplayDescription second = displayNamed(QStringLiteral("DUMMY1"));
    ASSERT_EQ(second.pixelRect, QRect(1920, 0, 1920, 1080));
    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the picture's window
    testenv::DesktopLock screen(QStringLiteral("screen")); // nothing else over the picture
    // Red left half, blue right half, 400 x 300 at (300, 200) of the second
    // display (pixels from its top-left corner).
    PaintedWindow window(QRect(1920 + 300, 200, 400, 300), Qt::red, Qt::blue);

    // Recorded: 500 x 400 pixels from (250, 170), so the window sits at
    // (50, 30) of the picture, 70 pixels above its bottom. In points with
    // the origin at the display's bottom left: y = 1080 - 170 - 400 = 510.
    Script script;
    script.displayId = second.displayId;
    script.rect = QRectF(250, 510, 500, 400);
    script.devices = std::nullopt;
    script.recordMs = 2500;
    script.cursor = false;
    const Take take = record(script, QStringLiteral("picture.mp4"));
    expectVideoFile(take, QSize(500, 400));

    const mediaprobe::Picture picture = mediaprobe::decodePicture(take.path, 1.0, 500, 400);
    ASSERT_FALSE(picture.isNull());
    struct Spot {
        int x, y;
        bool red, blue;
    };
    const Spot spots[] = {
        {60, 40, true, false},    // window's top-left corner area
        {240, 320, true, false},  // bottom of the left half
        {260, 40, false, true},   // top of the right half
        {440, 320, false, true},  // window's bottom-right area
        {250, 360, false, false}, // below the window
        {250, 10, false, false},  // above it
        {20, 200, false, false},  // left of it
        {480, 200, false, false}, // right of it
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(testing::Message() << "at " << s.x << "," << s.y);
        const std::vector<int> rgb = picture.pixel(s.x, s.y);
        EXPECT_EQ(near(rgb, 255, 0, 0), s.red) << rgb[0] << " " << rgb[1] << " " << rgb[2];
        EXPECT_EQ(near(rgb, 0, 0, 255), s.blue) << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
}

// A still picture costs nothing but is recorded at the constant rate: a
// window that changes colour once; the file holds a frame for every tick
// (copies of a few bytes while nothing changes), the change where it
// happened, lasts as long as the recording, and FFmpeg and GStreamer agree
// on every frame's time.
TEST_F(ScreenRecorderTest, AStillPictureIsRecordedWithItsTimesAndLength)
{
    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the picture's window
    testenv::DesktopLock screen(QStringLiteral("screen")); // nothing else over the picture
    // Away from the other tests' windows.
    PaintedWindow window(QRect(1300, 600, 300, 200), Qt::red, Qt::red);
    Script script;
    script.displayId = displayNamed(QStringLiteral("DUMMY0")).displayId;
    script.rect = QRectF(1300, 1080 - 600 - 200, 300, 200);
    script.devices = std::nullopt;
    script.recordMs = 4200;
    script.cursor = false;
    Clock::time_point changedAt;
    script.during = [&](ZTScreenRecorder&, int elapsed) {
        if (elapsed >= 2000 && changedAt == Clock::time_point()) {
            window.setColors(Qt::blue, Qt::blue);
            changedAt = Clock::now();
        }
    };
    const Take take = record(script, QStringLiteral("still.mp4"));
    const auto probe = expectVideoFile(take, QSize(300, 200));
    EXPECT_NEAR(probe.duration, take.wallSeconds, 0.3);
    const auto frames = mediaprobe::packets(take.path);
    // Every tick of the duration has its frame.
    EXPECT_NEAR(double(frames.size()), probe.duration * 30.0, 1.0);
    double total = 0.0;
    for (const auto& frame : frames)
        total += frame.duration;
    EXPECT_NEAR(total, probe.duration, 0.05);
    // Encoded: the first picture, the change (and a frame or two while it is
    // drawn), each once more finer; the rest are copies.
    const auto encoded = std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.size > 40; });
    EXPECT_LE(encoded, 10) << "a still picture was encoded again and again";

    // The change lies where it happened since the first frame.
    const double changeSeconds = [&] {
        std::lock_guard lock(reports.mutex);
        return std::chrono::duration<double>(changedAt - reports.startedAt).count();
    }();
    const auto pictures = mediaprobe::decodePictures(take.path, 30.0, 300, 200);
    ASSERT_GT(pictures.size(), 100);
    int firstBlue = -1;
    for (int i = 0; i < pictures.size() && firstBlue < 0; ++i)
        if (near(pictures[i].pixel(150, 100), 0, 0, 255))
            firstBlue = i;
    ASSERT_GE(firstBlue, 0);
    EXPECT_NEAR(firstBlue / 30.0, changeSeconds, 0.2);
    for (int i = 0; i < firstBlue; ++i)
        ASSERT_TRUE(near(pictures[i].pixel(150, 100), 255, 0, 0)) << "picture " << i;
    for (int i = firstBlue; i < pictures.size(); ++i)
        ASSERT_TRUE(near(pictures[i].pixel(150, 100), 0, 0, 255)) << "picture " << i;

    // A second player sees the same frames at the same times.
    const mediaprobe::GstreamerDecode gst = mediaprobe::decodeWithGstreamer(take.path);
    ASSERT_TRUE(gst.ok) << gst.error.toStdString();
    ASSERT_EQ(gst.pts.size(), std::size_t(frames.size()));
    for (std::size_t i = 0; i < gst.pts.size(); ++i) {
        EXPECT_NEAR(gst.pts[i], frames[qsizetype(i)].pts, 0.001) << "frame " << i;
        EXPECT_NEAR(gst.durations[i], frames[qsizetype(i)].duration, 0.001) << "frame " << i;
    }
}

TEST_F(ScreenRecorderTest, CursorCaptureFollowsTheFlagLive)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    // A grey field under the pointer at (700, 500) of the primary display.
    PaintedWindow field(QRect(600, 400, 200, 200), QColor(128, 128, 128), QColor(128, 128, 128));
    ASSERT_FALSE(mediaprobe::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("700"),
                                                             QStringLiteral("500")})
                     .isNull());
    spinFor(300);

    // 280 x 280 pixels from (560, 360): the pointer is at (140, 140).
    Script script;
    script.displayId = displayNamed(QStringLiteral("DUMMY0")).displayId;
    script.rect = QRectF(560, 1080 - 360 - 280, 280, 280);
    script.devices = std::nullopt;
    script.recordMs = 3500;
    script.cursor = true;
    script.during = [](ZTScreenRecorder& r, int elapsed) {
        if (elapsed >= 1800 && r.capturesCursor())
            r.setCapturesCursor(false); // during the recording
    };
    const Take take = record(script, QStringLiteral("cursor.mp4"));
    expectVideoFile(take, QSize(280, 280));

    const mediaprobe::Picture with = mediaprobe::decodePicture(take.path, 0.8, 280, 280);
    const mediaprobe::Picture without = mediaprobe::decodePicture(take.path, 2.8, 280, 280);
    ASSERT_FALSE(with.isNull());
    ASSERT_FALSE(without.isNull());
    auto difference = [&](int x0, int y0, int size) {
        long total = 0;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x) {
                const auto a = with.pixel(x, y);
                const auto b = without.pixel(x, y);
                for (int i = 0; i < 3; ++i)
                    total += std::abs(a[i] - b[i]);
            }
        return total / (size * size);
    };
    // Where the pointer is, the pictures differ; away from it they do not.
    EXPECT_GT(difference(128, 128, 24), 20);
    EXPECT_LT(difference(20, 20, 24), 6);
    // Without the pointer, its place shows the grey field.
    EXPECT_TRUE(near(without.pixel(142, 142), 128, 128, 128, 20));
}

TEST_F(ScreenRecorderTest, UnwritableFolderReportsInitFailedAndStillFinishes)
{
    // A regular file where the folder should be: nobody, not even root, can
    // create a file below it.
    const QString blocker = folder + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = blocker + QStringLiteral("/out.mp4");

    recorder = std::make_unique<ZTScreenRecorder>();
    recorder->setDelegate(&reports);
    recorder->setRecordRect(QRectF(0, 0, 320, 240));
    recorder->setScreenDisplayId(displayNamed(QStringLiteral("DUMMY0")).displayId);
    recorder->setInputAudioDevices(std::nullopt);
    ASSERT_TRUE(recorder->startRecording(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(spinUntil([&] { return reports.has(statusCode(RecorderStatus::WriterError)); }, 10000));
    recorder->stopRecording();
    ASSERT_TRUE(spinUntil([&] { return reports.finished(); }, 10000));

    std::lock_guard lock(reports.mutex);
    const int first = reports.statuses.indexOf(statusCode(RecorderStatus::WriterError));
    EXPECT_EQ(reports.infos[first].value(QString(kAVRecorderErrorDomainKey)).toString(),
              QString(kAVRecorderErrorInitFailed));
    EXPECT_FALSE(reports.statuses.contains(statusCode(RecorderStatus::Started)));
    EXPECT_EQ(reports.statuses.last(), statusCode(RecorderStatus::Finishing));
    EXPECT_EQ(reports.finishCount, 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ScreenRecorderTest, DisplayNamesAndLookupFailures)
{
    // The dummy outputs carry no EDID: no product name.
    EXPECT_TRUE(ZTScreenRecorder::displayNameFromDisplayID(displayNamed(QStringLiteral("DUMMY0")).displayId).isNull());
    EXPECT_TRUE(ZTScreenRecorder::displayNameFromDisplayID(0x7777).isNull());

    // An unknown display or a rectangle on no display: the start fails and
    // nothing is reported.
    ZTScreenRecorder unknown;
    unknown.setDelegate(&reports);
    unknown.setScreenDisplayId(0x7777);
    unknown.setRecordRect(QRectF(0, 0, 100, 100));
    EXPECT_FALSE(unknown.startRecording(QUrl::fromLocalFile(folder + QStringLiteral("/a.mp4"))));
    ZTScreenRecorder nowhere;
    nowhere.setDelegate(&reports);
    nowhere.setRecordRect(QRectF(9000, 9000, 100, 100));
    EXPECT_FALSE(nowhere.startRecording(QUrl::fromLocalFile(folder + QStringLiteral("/b.mp4"))));
    std::lock_guard lock(reports.mutex);
    EXPECT_TRUE(reports.statuses.isEmpty());
}

TEST_F(ScreenRecorderTest, MovingPictureGivesANewFrameAtEveryTick)
{
    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the square's window
    testenv::Blinker blinker(QRect(1000, 300, 200, 200));

    Script script;
    script.displayId = displayNamed(QStringLiteral("DUMMY0")).displayId;
    script.rect = QRectF(1000, 1080 - 300 - 200, 200, 200);
    script.devices = std::nullopt;
    script.recordMs = 3000;
    script.cursor = false;
    const Take take = record(script, QStringLiteral("blinking.mp4"));
    expectVideoFile(take, QSize(200, 200));

    // Consecutive decoded frames differ: no tick repeated a stale picture.
    const QByteArray hashes = mediaprobe::run(QStringLiteral("ffmpeg"),
                                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                               take.path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                                               QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    QList<QByteArray> sums;
    for (const QByteArray& line : hashes.split('\n'))
        if (!line.startsWith('#') && line.count(',') >= 5)
            sums.append(line.split(',').last().trimmed());
    // Every tick's picture is in the file.
    const mediaprobe::ProbeResult probe = mediaprobe::probe(take.path);
    EXPECT_GE(sums.size(), static_cast<qsizetype>(0.85 * 30 * probe.duration));
    expectSteadyVideoTimes(take.path);
    int repeats = 0;
    for (int i = 1; i < sums.size(); ++i)
        repeats += sums[i] == sums[i - 1];
    EXPECT_LE(repeats, sums.size() / 10) << repeats << " of " << sums.size();
}

TEST_F(ScreenRecorderTest, SoundWithoutAnyOpenableDeviceRecordsThePictureAlone)
{
    Script script;
    script.displayId = displayNamed(QStringLiteral("DUMMY0")).displayId;
    script.rect = QRectF(0, 0, 320, 240);
    script.devices = QList<platform::AudioCaptureDevice>{{QStringLiteral("NoSuchSource"), QStringLiteral("Nothing")}};
    script.recordMs = 2000;
    const Take take = record(script, QStringLiteral("no-device.mp4"));

    const auto probe = expectVideoFile(take, QSize(320, 240));
    EXPECT_TRUE(probe.streamsOfType(QStringLiteral("audio")).isEmpty());
    EXPECT_NEAR(probe.duration, take.wallSeconds, 0.3);
    EXPECT_FALSE(recorder->recordsSound());
}
