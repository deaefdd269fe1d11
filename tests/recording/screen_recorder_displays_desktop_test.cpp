// Screen recordings while the displays change under them. These tests turn
// monitors off and on, which would disturb every other test using them: they
// hold the layout lock exclusively, run one at a time in a test desktop of
// their own (see tests/CMakeLists.txt), and put the layout back however they end.
#include "platform/Displays.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/ZTScreenRecorder.h"
#include "support/DisplayLayoutLock.h"
#include "support/MediaProbe.h"
#include "support/RecorderReports.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QUrl>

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
