// The recorder factory: which recorders it hands out and keeps, the frame
// rate menu, and how the camera's quality presets pick frame sizes.

#include "recording/ZTAVRecorderKit.h"

#include "recording/ZTAudioRecorder.h"
#include "recording/ZTCameraRecorder.h"
#include "recording/ZTScreenRecorder.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

void useSyntheticCamera()
{
    // The variable belongs to the whole process, so it stays set after the test that called this.
    // A test that needs the machine without the synthetic camera has to unset it itself.
    qputenv(platform::kSyntheticCameraEnvironmentVariable, "1");
}

} // namespace

TEST(RecorderKit, ScreenAndMicrophoneRecordersAreNewEachTime)
{
    const auto firstScreen = ZTAVRecorderKit::getScreenRecorder();
    const auto secondScreen = ZTAVRecorderKit::getScreenRecorder();
    ASSERT_NE(firstScreen, nullptr);
    EXPECT_NE(firstScreen, secondScreen);
    // The factory let go of the first one: only this test holds it now.
    EXPECT_EQ(firstScreen.use_count(), 1);

    // Both pointers stay in scope, so the two recorders are alive together and cannot share an
    // address by reuse. The use count of 1 then shows that making the second recorder dropped the
    // kit's reference to the first.
    const auto firstMicrophone = ZTAVRecorderKit::getAudioRecorder();
    const auto secondMicrophone = ZTAVRecorderKit::getAudioRecorder();
    EXPECT_NE(firstMicrophone, secondMicrophone);
    EXPECT_EQ(firstMicrophone.use_count(), 1);
}

TEST(RecorderKit, TheCameraRecorderIsSharedUntilReleased)
{
    useSyntheticCamera();
    const auto first = ZTAVRecorderKit::getCameraRecorder();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZTAVRecorderKit::getCameraRecorder(), first);

    // The release takes a plain pointer and drops the kit's reference, while `first` keeps the old
    // recorder alive. The next recorder therefore cannot land at the same address, and the
    // inequality below really means a new object.
    RecorderRelease(first.get());
    const auto next = ZTAVRecorderKit::getCameraRecorder();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
}

TEST(RecorderKit, ReleasingARecorderTheKitNoLongerHoldsChangesNothing)
{
    useSyntheticCamera();
    const auto camera = ZTAVRecorderKit::getCameraRecorder();
    // The second request pushes this recorder out of the kit, so releasing it later must not touch
    // its successor in `screen`. The other two harmless arguments are a recorder the kit did not
    // make and a null pointer.
    const auto oldScreen = ZTAVRecorderKit::getScreenRecorder();
    const auto screen = ZTAVRecorderKit::getScreenRecorder();
    const auto microphone = ZTAVRecorderKit::getAudioRecorder();
    const ZTAVRecorder stranger;

    RecorderRelease(oldScreen.get());
    RecorderRelease(&stranger);
    RecorderRelease(nullptr);

    // Each is still held by the kit (use count 2: the kit and this test).
    EXPECT_EQ(camera.use_count(), 2);
    EXPECT_EQ(screen.use_count(), 2);
    EXPECT_EQ(microphone.use_count(), 2);
    EXPECT_EQ(ZTAVRecorderKit::getCameraRecorder(), camera);

    // Now the pointers match what the kit holds, so each release takes the count from 2 to 1. The
    // camera stays at 2, because releasing one kind of recorder leaves the others in place.
    RecorderRelease(screen.get());
    RecorderRelease(microphone.get());
    EXPECT_EQ(screen.use_count(), 1);
    EXPECT_EQ(microphone.use_count(), 1);
    EXPECT_EQ(camera.use_count(), 2);
}

TEST(RecorderKit, WithoutACameraThereIsNoCameraRecorder)
{
    // An earlier test in the same process may have left the variable set. A real camera would also
    // fill the list, hence the skip below.
    qunsetenv(platform::kSyntheticCameraEnvironmentVariable);
    if (!platform::v4l2CameraDevices().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    EXPECT_TRUE(ZTAVRecorderKit::usableCameraDevices().isEmpty());
    EXPECT_EQ(ZTAVRecorderKit::getCameraRecorder(), nullptr);
}

TEST(RecorderKit, TheSyntheticCameraIsListedFirst)
{
    useSyntheticCamera();
    const auto cameras = ZTAVRecorderKit::usableCameraDevices();
    ASSERT_FALSE(cameras.isEmpty());
    EXPECT_EQ(cameras.first().localizedName, QStringLiteral("Reelwright Test Camera"));
    EXPECT_FALSE(cameras.first().frameSizes.isEmpty());
}

TEST(RecorderKit, FrameRateListAndMenu)
{
    const QStringList expected = {"15", "20", "23", "25", "30", "50", "60"};
    EXPECT_EQ(ZTAVRecorderKit::FPSList(), expected);

    // The caller owns the menu, so the smart pointer deletes it. QMenu is a widget and needs a
    // QApplication to exist before this call.
    std::unique_ptr<QMenu> menu(ZTAVRecorderKit::FPSMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->title().isEmpty());
    const QList<QAction*> items = menu->actions();
    // This has to stop the test on a mismatch, since the loop uses the same index for the menu
    // items and the expected texts.
    ASSERT_EQ(items.size(), 7);
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->text(), expected[i]);
        EXPECT_TRUE(items[i]->shortcut().isEmpty());
        EXPECT_FALSE(items[i]->isSeparator());
        EXPECT_EQ(items[i]->menu(), nullptr);
    }
    // A new menu every time.
    std::unique_ptr<QMenu> again(ZTAVRecorderKit::FPSMenu());
    EXPECT_NE(again.get(), menu.get());
}

TEST(RecorderKit, SharedInstanceIsNewOnEveryCall)
{
    const auto first = ZTAVRecorderKit::sharedInstance();
    const auto second = ZTAVRecorderKit::sharedInstance();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.use_count(), 1);
}

// --- Camera presets to frame sizes ----------------------------------------------

struct PresetCase {
    const char* name;
    QList<QSize> offered;
    const char* preset;
    std::optional<QSize> expected;
};

// GoogleTest finds this by the argument's type and prints the case name in failures instead of the
// raw bytes of the struct.
void PrintTo(const PresetCase& c, std::ostream* os)
{
    *os << c.name;
}

class CameraPresetSizes : public testing::TestWithParam<PresetCase> {};

TEST_P(CameraPresetSizes, PicksTheSizeForThePreset)
{
    const PresetCase& c = GetParam();
    EXPECT_EQ(ZTCameraRecorder::frameSizeForSessionPreset(QString::fromLatin1(c.preset), c.offered), c.expected);
}

// The sizes are deliberately unsorted: the largest is second and the smallest third, so taking the
// first or last entry would fail the High and Low cases.
const QList<QSize> kWebcam = {QSize(640, 480), QSize(1920, 1080), QSize(320, 240), QSize(1280, 720)};
// There is no 640x480 here. 800x600 is 160 wider than that and 352x288 is 288 narrower, so Medium
// has to give 800x600.
const QList<QSize> kOddCamera = {QSize(1280, 720), QSize(800, 600), QSize(352, 288)};

// The case names become part of the test names, so they must be unique and free of spaces. An
// unknown preset gives no size even when sizes are offered, and a 0x0 entry counts as no size at
// all.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraPresetSizes,
    testing::Values(
        PresetCase{"HighIsLargest", kWebcam, AVCaptureSessionPresetHigh, QSize(1920, 1080)},
        PresetCase{"MediumIsVga", kWebcam, AVCaptureSessionPresetMedium, QSize(640, 480)},
        PresetCase{"LowIsSmallest", kWebcam, AVCaptureSessionPresetLow, QSize(320, 240)},
        PresetCase{"MediumIsNearestToVga", kOddCamera, AVCaptureSessionPresetMedium, QSize(800, 600)},
        PresetCase{"LowOfOddCamera", kOddCamera, AVCaptureSessionPresetLow, QSize(352, 288)},
        PresetCase{"OneSizeServesEveryPreset", {QSize(1024, 576)}, AVCaptureSessionPresetLow, QSize(1024, 576)},
        PresetCase{"UnknownPreset", kWebcam, "AVCaptureSessionPreset1920x1080", std::nullopt},
        PresetCase{"NoSizes", {}, AVCaptureSessionPresetHigh, std::nullopt},
        PresetCase{"OnlyEmptySizes", {QSize(0, 0)}, AVCaptureSessionPresetMedium, std::nullopt}),
    [](const testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });
