// The ready-to-record sheet on the test desktop: with the microphone in the
// recording it names the default input ("Mic" of the test sound server), and
// the system sound too when both are recorded; and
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
    EXPECT_EQ(AudioKextManager::getDefaultAudioInputName(), QStringLiteral("Mic"));
    const QString on = Lang::LangWithKeys(QStringLiteral("Comm:ON"));
    const QString off = Lang::LangWithKeys(QStringLiteral("Comm:OFF"));
    const QString systemSound = Lang::LangWithKeys(QStringLiteral("Options:RecordingSystemSound"));
    struct Case {
        qint64 source;
        QString line;
    };
    // With both sources the line says the system sound is recorded too.
    const Case cases[] = {
        {0, off},
        {1, off},
        {2, on + QStringLiteral(" (Mic)")},
        {3, on + QStringLiteral(" (Mic) + ") + systemSound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        AppSettings::setSelectedAudioDevice(c.source);
        ZTShowRecordSettingsAlert sheet;
        EXPECT_EQ(sheet.micStatus()->text(), c.line);
        // The whole line is shown, inside the sheet.
        EXPECT_GE(sheet.micStatus()->width(), sheet.micStatus()->sizeHint().width());
        EXPECT_LE(sheet.micStatus()->x() + sheet.micStatus()->width(), sheet.width());
    }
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
