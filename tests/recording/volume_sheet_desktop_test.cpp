// The volume sheet against the test desktop's sound server: the sliders show
// and change the devices' volumes live, Cancel gives back every volume the
// sheet changed (the virtual device's too), OK keeps them, and each type
// shows only its groups.

#include "recording/ZTVolumeWIndowController.h"
#include "recording/audio/AudioKextManager.h"
#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"
#include "support/MediaProbe.h"
#include "support/PulseTools.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>

namespace {

const QString kVirtual = QStringLiteral("Brindleway_AudioDevice");

// The sheet names devices as the user sees them; the sine source "Mic" has
// the server's own description.
QString micName()
{
    return AudioKextManager::getDefaultAudioInputName();
}

using pulsetools::setVolume;
using pulsetools::sinkVolume;
using pulsetools::sourceVolume;

class VolumeSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setVolume(QStringLiteral("sink"), QStringLiteral("Speakers"), 60);
        setVolume(QStringLiteral("sink"), kVirtual, 80);
        setVolume(QStringLiteral("source"), QStringLiteral("Mic"), 30);
    }
    void TearDown() override
    {
        setVolume(QStringLiteral("sink"), QStringLiteral("Speakers"), 100);
        setVolume(QStringLiteral("source"), QStringLiteral("Mic"), 100);
        // Also when the device goes: PipeWire gives it its last volume again
        // when a sink of its name comes back.
        setVolume(QStringLiteral("sink"), kVirtual, 100);
    }

    // The sheets show on the desktop (input before sound: the order every test takes them in).
    testenv::DesktopLock m_input{QStringLiteral("input"), testenv::DesktopLock::Mode::Shared};
    testenv::DesktopLock lock{QStringLiteral("sound")};
    pulsetools::VirtualDevice m_virtualDevice;
};

TEST_F(VolumeSheetTest, SlidersApplyLiveAndCancelGivesEveryVolumeBack)
{
    ZTVolumeWIndowController sheet(3, QStringLiteral("Speakers"), micName());
    EXPECT_EQ(sheet.systemSlider()->value(), 60);
    EXPECT_EQ(sheet.systemVolumeLabel()->text(), QStringLiteral("60"));
    EXPECT_EQ(sheet.micSlider()->value(), 30);
    EXPECT_EQ(sheet.micVolumeLabel()->text(), QStringLiteral("30"));

    sheet.systemSlider()->setValue(40);
    EXPECT_EQ(sinkVolume(QStringLiteral("Speakers")), 40);
    EXPECT_EQ(sinkVolume(kVirtual), 40);
    EXPECT_EQ(sheet.systemVolumeLabel()->text(), QStringLiteral("40"));
    sheet.micSlider()->setValue(57);
    EXPECT_EQ(sourceVolume(QStringLiteral("Mic")), 57);
    EXPECT_EQ(sheet.micVolumeLabel()->text(), QStringLiteral("57"));
    EXPECT_EQ(sinkVolume(QStringLiteral("Speakers")), 40) << "the microphone slider leaves the output alone";

    sheet.actionForCancel();
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(sinkVolume(QStringLiteral("Speakers")), 60);
    EXPECT_EQ(sinkVolume(kVirtual), 80);
    EXPECT_EQ(sourceVolume(QStringLiteral("Mic")), 30);
}

TEST_F(VolumeSheetTest, OkKeepsTheNewVolumes)
{
    ZTVolumeWIndowController sheet(1, QStringLiteral("Speakers"), micName());
    sheet.systemSlider()->setValue(25);
    sheet.actionForSure();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sinkVolume(QStringLiteral("Speakers")), 25);
    EXPECT_EQ(sinkVolume(kVirtual), 25);
    EXPECT_EQ(sourceVolume(QStringLiteral("Mic")), 30);
}

TEST_F(VolumeSheetTest, EachTypeShowsItsGroupsOnly)
{
    ZTVolumeWIndowController both(3, QStringLiteral("Speakers"), micName());
    ZTVolumeWIndowController system(1, QStringLiteral("Speakers"), micName());
    ZTVolumeWIndowController mic(2, QStringLiteral("Speakers"), micName());
    ZTVolumeWIndowController none(0, QStringLiteral("Speakers"), micName());
    for (auto* sheet : {&both, &system, &mic, &none}) {
        sheet->show();
        sheet->adjustSize();
    }
    EXPECT_FALSE(system.micBox()->isVisible());
    EXPECT_TRUE(system.systemBox()->isVisible());
    EXPECT_FALSE(mic.systemBox()->isVisible());
    EXPECT_TRUE(mic.micBox()->isVisible());
    EXPECT_EQ(mic.micBox()->y(), both.systemBox()->y()) << "the microphone group takes the system group's place";
    EXPECT_LT(mic.height(), both.height());
    EXPECT_LT(system.height(), both.height());
    EXPECT_TRUE(none.systemBox()->isVisible());
    EXPECT_TRUE(none.micBox()->isVisible());

    // A type-0 sheet changes no volume, whichever button closes it.
    none.actionForCancel();
    EXPECT_EQ(sinkVolume(QStringLiteral("Speakers")), 60);
    EXPECT_EQ(sourceVolume(QStringLiteral("Mic")), 30);
    for (auto* sheet : {&both, &system, &mic})
        sheet->actionForSure();
}

} // namespace
