// What a screen recording grabs: the record rectangle in points turned into
// root-window pixels, clipped to its display and made even, and how often.
#include "platform/capture/ScreenCaptureGeometry.h"
#include "recording/ZTScreenRecorder.h"

#include <gtest/gtest.h>

using platform::DisplayDescription;
using platform::MediaTime;
namespace geometry = platform::ScreenCaptureGeometry;

namespace {

DisplayDescription display(const QRect& pixels, quint32 id, bool primary = false)
{
    DisplayDescription d;
    d.displayId = id;
    d.primary = primary;
    d.pixelRect = pixels;
    return d;
}

// Two 1920x1080 displays side by side, the primary on the left.
QList<DisplayDescription> twoDisplays()
{
    DisplayDescription left = display(QRect(0, 0, 1920, 1080), 11, true);
    left.frame = QRectF(0, 0, 1920, 1080);
    DisplayDescription right = display(QRect(1920, 0, 1920, 1080), 22);
    right.frame = QRectF(1920, 0, 1920, 1080);
    return {left, right};
}

} // namespace

TEST(ScreenCaptureGeometry, RecordRectBecomesEvenPixelsOnItsDisplay)
{
    struct Case {
        const char* name;
        QRectF recordRect; // points, bottom-left origin, local to the display
        QRect displayPixels;
        double scale;
        QRect expected; // root pixels, top-left origin
    };
    const Case cases[] = {
        {"whole display", QRectF(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1.0, QRect(0, 0, 1920, 1080)},
        // y up: a rectangle at the bottom of the display lies at the bottom in pixels too.
        {"bottom left corner", QRectF(0, 0, 200, 100), QRect(0, 0, 1920, 1080), 1.0, QRect(0, 980, 200, 100)},
        {"top right corner", QRectF(1720, 980, 200, 100), QRect(0, 0, 1920, 1080), 1.0, QRect(1720, 0, 200, 100)},
        // The display's own pixel rectangle is the origin.
        {"second display", QRectF(100, 100, 400, 300), QRect(1920, 0, 1920, 1080), 1.0,
         QRect(2020, 680, 400, 300)},
        {"odd width rounded down", QRectF(10, 10, 201, 100), QRect(0, 0, 1920, 1080), 1.0, QRect(10, 970, 200, 100)},
        {"odd both", QRectF(0, 0, 333, 99), QRect(0, 0, 1920, 1080), 1.0, QRect(0, 981, 332, 98)},
        // 100.5 x 50.25 points at scale 2 are 201 x 100.5 pixels: the whole
        // ones, 201 x 100 (the half pixel at the top is left out), recorded as 200 x 100.
        {"scale 2", QRectF(0, 0, 100.5, 50.25), QRect(0, 0, 3840, 2160), 2.0, QRect(0, 2060, 200, 100)},
        {"scale 2 on the second display", QRectF(100, 50, 400, 300), QRect(3840, 0, 3840, 2160), 2.0,
         QRect(4040, 1460, 800, 600)},
        // At 125 % the edges 101.25 and 626.25 fall inside pixels, which the
        // boundary paints in part: 102 to 626 across, 524 wide.
        {"scale 1.25, edges inside pixels", QRectF(81, 100, 420, 200), QRect(0, 0, 2400, 1350), 1.25,
         QRect(102, 975, 524, 250)},
        {"scale 1.5", QRectF(101, 101, 401, 201), QRect(0, 0, 2880, 1620), 1.5, QRect(152, 1167, 600, 300)},
        {"clipped at the right edge", QRectF(1800, 0, 300, 100), QRect(0, 0, 1920, 1080), 1.0,
         QRect(1800, 980, 120, 100)},
        {"clipped to odd then even", QRectF(1801, 0, 300, 100), QRect(0, 0, 1920, 1080), 1.0,
         QRect(1801, 980, 118, 100)},
        {"clipped at the top", QRectF(0, 1000, 100, 200), QRect(0, 0, 1920, 1080), 1.0, QRect(0, 0, 100, 80)},
        {"off the display", QRectF(3000, 0, 100, 100), QRect(0, 0, 1920, 1080), 1.0, QRect()},
        {"too thin", QRectF(0, 0, 1, 100), QRect(0, 0, 1920, 1080), 1.0, QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect rect = ZTScreenRecorder::capturePixelRect(c.recordRect, display(c.displayPixels, 1), c.scale);
        EXPECT_EQ(rect, c.expected);
        EXPECT_EQ(rect.width() % 2, 0);
        EXPECT_EQ(rect.height() % 2, 0);
    }
}

TEST(ScreenCaptureGeometry, ClippingKeepsTheOriginAndEvensTheSize)
{
    EXPECT_EQ(geometry::clippedEvenRect(QRect(5, 7, 201, 101), QRect(0, 0, 1920, 1080)), QRect(5, 7, 200, 100));
    EXPECT_EQ(geometry::clippedEvenRect(QRect(-10, -10, 100, 100), QRect(0, 0, 1920, 1080)), QRect(0, 0, 90, 90));
    EXPECT_EQ(geometry::clippedEvenRect(QRect(1900, 0, 100, 100), QRect(1920, 0, 1920, 1080)),
              QRect(1920, 0, 80, 100));
    EXPECT_TRUE(geometry::clippedEvenRect(QRect(0, 0, 100, 100), QRect(200, 0, 100, 100)).isEmpty());
}

TEST(ScreenCaptureGeometry, FrameDurationIsOneOverTheTruncatedRate)
{
    for (int fps : {15, 23, 25, 30, 60}) {
        const MediaTime duration = geometry::frameDuration(fps);
        ASSERT_TRUE(duration.isValid());
        EXPECT_EQ(duration.value, 1);
        EXPECT_EQ(duration.timescale, fps);
    }
    EXPECT_FALSE(geometry::frameDuration(0).isValid());

    ZTScreenRecorder recorder;
    EXPECT_EQ(recorder.minFrameDuration(), MediaTime::make(1, 30)); // before any rate is set
    recorder.setMaximumScreenInputFramerate(23.9f);
    EXPECT_EQ(recorder.minFrameDuration().value, 1);
    EXPECT_EQ(recorder.minFrameDuration().timescale, 23);
    recorder.setMaximumScreenInputFramerate(30.0f);
    EXPECT_EQ(recorder.minFrameDuration().timescale, 30);
    recorder.setMaximumScreenInputFramerate(0.0f); // no rate: the last one stays
    EXPECT_EQ(recorder.minFrameDuration().timescale, 30);
}

TEST(ScreenCaptureGeometry, DisplayIsFoundByTheRecordRect)
{
    const QList<DisplayDescription> displays = twoDisplays();
    const QRectF mainFrame = displays[0].frame;
    EXPECT_EQ(ZTScreenRecorder::displayIdForRecordRect(QRectF(100, 100, 400, 300), mainFrame, displays), 11u);
    EXPECT_EQ(ZTScreenRecorder::displayIdForRecordRect(QRectF(2000, 100, 400, 300), mainFrame, displays), 22u);
    // The search moves right by the main display's x origin.
    EXPECT_EQ(ZTScreenRecorder::displayIdForRecordRect(QRectF(100, 100, 400, 300), displays[1].frame, displays),
              22u);
    EXPECT_EQ(ZTScreenRecorder::displayIdForRecordRect(QRectF(5000, 100, 400, 300), mainFrame, displays), 0u);
}

TEST(ScreenRecorder, OptionsAtCreationAndDeviceLists)
{
    ZTScreenRecorder recorder;
    EXPECT_EQ(recorder.screenDisplayId(), 0u);
    EXPECT_DOUBLE_EQ(recorder.scaleFactor(), 1.0);
    EXPECT_EQ(recorder.outputFrameRate(), 30);
    EXPECT_TRUE(recorder.capturesCursor());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.isPaused());
    EXPECT_DOUBLE_EQ(recorder.recordingDuration(), 0.0);

    recorder.setInputAudioDevices(std::nullopt);
    EXPECT_FALSE(recorder.inputAudioDevices().has_value());
    const QList<platform::AudioCaptureDevice> devices{{QStringLiteral("Mic"), QStringLiteral("Microphone")}};
    recorder.setInputAudioDevices(devices);
    ASSERT_TRUE(recorder.inputAudioDevices().has_value());
    EXPECT_EQ(recorder.inputAudioDevices()->size(), 1);
    recorder.setInputAudioDevices(QList<platform::AudioCaptureDevice>{});
    ASSERT_TRUE(recorder.inputAudioDevices().has_value());
    EXPECT_TRUE(recorder.inputAudioDevices()->isEmpty());

    recorder.setCapturesCursor(false);
    EXPECT_FALSE(recorder.capturesCursor());
    recorder.setOutputSize(640, 480);
    // Stopping a recorder that never started reports nothing and does not crash.
    recorder.stopRecording();
}

TEST(ScreenRecorder, StartWithoutAnyDisplayFailsWithoutAnError)
{
    qunsetenv("DISPLAY");
    ZTScreenRecorder recorder;
    recorder.setRecordRect(QRectF(0, 0, 200, 100));
    platform::Error error;
    error.code = 12345;
    EXPECT_FALSE(recorder.startRecording(QUrl::fromLocalFile(QStringLiteral("/tmp/never.mp4")), &error));
    EXPECT_EQ(error.code, 12345);
    EXPECT_FALSE(recorder.isRecording());
}
