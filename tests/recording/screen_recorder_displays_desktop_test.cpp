// Screen recordings while the displays change under them. These tests turn
// monitors off and on, which would disturb every other test using them: they
// hold the layout lock exclusively, run one at a time in a test desktop of
// their own (see tests/CMakeLists.txt), and put the layout back however they end.
#include "platform/Displays.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/ZTScreenRecorder.h"
#include "support/Blinker.h"
#include "support/DesktopLock.h"
#include "support/DisplayLayoutLock.h"
#include "support/MediaProbe.h"
#include "support/RecorderReports.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>

#include <cstdio>
#include <memory>

using platform::DisplayDescription;

namespace {

bool xrandr(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The test desktop's own layout, put back when the test ends.
class StandardLayoutAtExit {
public:
    ~StandardLayoutAtExit()
    {
        xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"), QStringLiteral("1920x1080"),
                QStringLiteral("--pos"), QStringLiteral("0x0"), QStringLiteral("--primary"), QStringLiteral("--output"),
                QStringLiteral("DUMMY1"), QStringLiteral("--mode"), QStringLiteral("1920x1080"), QStringLiteral("--pos"),
                QStringLiteral("1920x0")});
    }
};

class ScreenRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testenv::home() + QStringLiteral("/Movies");
        QDir().mkpath(folder);
    }

    static DisplayDescription displayNamed(const QString& connector)
    {
        for (const DisplayDescription& d : platform::Displays::activeDisplays())
            if (d.connector == connector)
                return d;
        ADD_FAILURE() << "no display " << connector.toStdString();
        return {};
    }

    bool hasEvent(const QString& event) { return reports.events().contains(event); }

    std::unique_ptr<testenv::DisplayLayoutLock> layout = testenv::DisplayLayoutLock::forChanging();
    StandardLayoutAtExit standardLayoutAfterwards;
    testreports::RecorderReports reports;
    std::unique_ptr<ZTScreenRecorder> recorder;
    QString folder;
};

// A 3840x2160 display recorded at 60 frames a second: every frame the screen
// source hands on is accounted for (written, or left out unchanged on
// purpose; refused only by a writer that fell behind on a busy machine, which
// the benchmark counts), the file is 3840x2160 and as long as the recording,
// and both players decode the same frames at the same times.
TEST_F(ScreenRecorderTest, A4KRecordingAt60FramesASecondIsRecordedWhole)
{
    // The mode may be there from an earlier run in this desktop.
    xrandr({QStringLiteral("--newmode"), QStringLiteral("3840x2160_test"), QStringLiteral("533.28"),
            QStringLiteral("3840"), QStringLiteral("3888"), QStringLiteral("3920"), QStringLiteral("4000"),
            QStringLiteral("2160"), QStringLiteral("2163"), QStringLiteral("2168"), QStringLiteral("2222"),
            QStringLiteral("+hsync"), QStringLiteral("-vsync")});
    xrandr({QStringLiteral("--addmode"), QStringLiteral("DUMMY0"), QStringLiteral("3840x2160_test")});
    ASSERT_TRUE(xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--off"),
                        QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"),
                        QStringLiteral("3840x2160_test"), QStringLiteral("--pos"), QStringLiteral("0x0"),
                        QStringLiteral("--primary")}));
    ASSERT_TRUE(testenv::spinUntil(
        [] {
            const auto displays = platform::Displays::activeDisplays();
            return displays.size() == 1 && displays.first().pixelRect == QRect(0, 0, 3840, 2160);
        },
        10000));
    const DisplayDescription display = displayNamed(QStringLiteral("DUMMY0"));
    testenv::DesktopLock input(QStringLiteral("input"), testenv::DesktopLock::Mode::Shared); // the square's window
    testenv::Blinker blinker(QRect(1700, 900, 400, 300));

    const QString path = folder + QStringLiteral("/4k.mp4");
    recorder = std::make_unique<ZTScreenRecorder>();
    recorder->setDelegate(&reports);
    recorder->setRecordRect(QRectF(0, 0, 3840, 2160));
    recorder->setScreenDisplayId(display.displayId);
    recorder->setOutputFrameRate(60);
    recorder->setCapturesCursor(false);
    recorder->setInputAudioDevices(std::nullopt);
    ASSERT_TRUE(recorder->startRecording(QUrl::fromLocalFile(path)));
    const QString started = QStringLiteral("status %1").arg(statusCode(RecorderStatus::Started));
    ASSERT_TRUE(testenv::spinUntil([&] { return hasEvent(started); }, 10000));
    QElapsedTimer wall;
    wall.start();
    testenv::spinFor(3000);
    const double wallSeconds = wall.elapsed() / 1000.0;
    recorder->stopRecording();
    ASSERT_TRUE(testenv::spinUntil([&] { return hasEvent(QStringLiteral("finish ") + path); }, 30000));

    const ZTScreenRecorder::CaptureCounts counts = recorder->captureCounts();
    std::printf("4K60: %llu frames handed on, %llu written, %llu of them copies, %llu refused, %llu ticks missed\n",
                static_cast<unsigned long long>(counts.delivered), static_cast<unsigned long long>(counts.written),
                static_cast<unsigned long long>(counts.copied), static_cast<unsigned long long>(counts.dropped),
                static_cast<unsigned long long>(counts.skipped));
    // Every frame taken is written, and the ticks without one are filled.
    EXPECT_GE(counts.written + counts.dropped, counts.delivered);
    EXPECT_GT(counts.written - counts.copied, counts.delivered / 3) << "the blinking square was not seen";

    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(QSize(video.first().width, video.first().height), QSize(3840, 2160));
    EXPECT_NEAR(probe.duration, wallSeconds, 0.4);
    const auto packets = mediaprobe::packets(path);
    EXPECT_EQ(std::uint64_t(packets.size()), counts.written);
    const mediaprobe::GstreamerDecode gst = mediaprobe::decodeWithGstreamer(path);
    ASSERT_TRUE(gst.ok) << gst.error.toStdString();
    ASSERT_EQ(gst.pts.size(), std::size_t(packets.size()));
    for (std::size_t i = 0; i < gst.pts.size(); ++i)
        ASSERT_NEAR(gst.pts[i], packets[qsizetype(i)].pts, 0.001) << "frame " << i;
}

TEST_F(ScreenRecorderTest, VanishedDisplayEndsTheRecordingWithAPlayableFile)
{
    const DisplayDescription second = displayNamed(QStringLiteral("DUMMY1"));
    const QString path = folder + QStringLiteral("/vanished.mp4");
    recorder = std::make_unique<ZTScreenRecorder>();
    recorder->setDelegate(&reports);
    recorder->setRecordRect(QRectF(0, 0, 640, 480));
    recorder->setScreenDisplayId(second.displayId);
    recorder->setInputAudioDevices(std::nullopt);
    ASSERT_TRUE(recorder->startRecording(QUrl::fromLocalFile(path)));
    const QString started = QStringLiteral("status %1").arg(statusCode(RecorderStatus::Started));
    ASSERT_TRUE(testenv::spinUntil([&] { return hasEvent(started); }, 10000));
    testenv::spinFor(1500);
    ASSERT_TRUE(xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--off")}));
    const QString finish = QStringLiteral("finish ") + path;
    ASSERT_TRUE(testenv::spinUntil([&] { return hasEvent(finish); }, 10000)) << "the recording did not end by itself";

    EXPECT_EQ(reports.events(),
              (QStringList{started, QStringLiteral("status %1").arg(statusCode(RecorderStatus::WriterError)),
                           QString::fromLatin1(kAVRecorderErrorCaptureSourceFailed),
                           QStringLiteral("status %1").arg(statusCode(RecorderStatus::Finishing)), finish}));
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_NEAR(probe.duration, 1.5, 0.5);
    // A later stop from the coordinator changes nothing.
    recorder->stopRecording();
    testenv::spinFor(200);
    EXPECT_EQ(reports.events().count(finish), 1);
}

} // namespace
