// The ready-to-record sheet on the test desktop: with the microphone in the
// recording it names the default input ("Mic" of the test sound server), and
// a user who ticks "don't show again" and presses OK is not asked again.

#include "region/ZTShowRecordSettingsAlert.h"

#include "recording/audio/AudioKextManager.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "support/DesktopLock.h"
#include "support/RegionDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace regiondesktop;

namespace {

ZTShowRecordSettingsAlert* shownSheet()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = dynamic_cast<ZTShowRecordSettingsAlert*>(w); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

} // namespace

TEST(ReadySheetDesktop, MicrophoneLineNamesTheDefaultInput)
{
    testenv::DesktopLock sound(QStringLiteral("sound"));
    for (qint64 source : {2, 3}) {
        AppSettings::setSelectedAudioDevice(source);
        ZTShowRecordSettingsAlert sheet;
        EXPECT_EQ(AudioKextManager::getDefaultAudioInputName(), QStringLiteral("Mic"));
        EXPECT_EQ(sheet.micStatus()->text(), Lang::LangWithKeys(QStringLiteral("Comm:ON")) + QStringLiteral(" (Mic)"));
    }
    AppSettings::setSelectedAudioDevice(0);
    ZTShowRecordSettingsAlert off;
    EXPECT_EQ(off.micStatus()->text(), Lang::LangWithKeys(QStringLiteral("Comm:OFF")));
}

TEST(ReadySheetDesktop, DontShowAgainAndOkSkipsTheSheetAfterwards)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Main window"));
    mainWindow.resize(800, 500);
    mainWindow.show();
    ASSERT_TRUE(spinUntil([&] { return mainWindow.isVisible(); }));

    bool clicked = false;
    QTimer::singleShot(100, [&] {
        ZTShowRecordSettingsAlert* sheet = nullptr;
        if (!spinUntil([&] { return (sheet = shownSheet()) != nullptr && sheet->isActiveWindow(); }, 5000))
            return;
        spinFor(200);
        clickOn(*sheet->doNotShowBox());
        spinUntil([&] { return sheet->doNotShowBox()->isChecked(); }, 3000);
        clickOn(*sheet->okButton());
        clicked = true;
    });
    const bool answer = ZTShowRecordSettingsAlert::runBeforeRecording(&mainWindow);
    EXPECT_TRUE(clicked) << "the sheet did not come up";
    EXPECT_TRUE(answer);
    EXPECT_TRUE(AppSettings::getBoolDoNotShowRecordSettings());

    // Asked again: answered at once, nothing shown.
    EXPECT_TRUE(ZTShowRecordSettingsAlert::runBeforeRecording(&mainWindow));
    EXPECT_EQ(shownSheet(), nullptr);
}
