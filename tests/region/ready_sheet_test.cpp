// The ready-to-record sheet: its texts, how its labels line up, the
// don't-show-again box (stored by OK only) and the gate before a recording.
// The microphone's device name comes from the sound server (desktop test).

#include "region/ZTShowRecordSettingsAlert.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// The key is stored as lower-case words split by spaces. Each word gets a capital and they are
// joined with plus signs, so "ctrl shift e" reads Ctrl+Shift+E. An empty key keeps the brackets,
// with two spaces between them.
TEST(ReadySheet, HotKeyLines)
{
    struct Case {
        const char* hotKey;
        const char* expected;
    };
    const Case cases[] = {
        {"alt p", "Pause  [ Alt+P ]"},
        {"alt t", "Pause  [ Alt+T ]"},
        {"ctrl shift e", "Pause  [ Ctrl+Shift+E ]"},
        {"", "Pause  [  ]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZTShowRecordSettingsAlert::hotKeyLine(QStringLiteral("Pause"), QString::fromLatin1(c.hotKey)),
                  QString::fromLatin1(c.expected));
}

TEST(ReadySheet, TextsFromTheSettings)
{
    AppSettings::setSelectedAudioDevice(1); // system sound only: the microphone is off
    // An empty key here gives the panel line its "[  ]" form. The pause and stop keys are not set,
    // so the test relies on the settings holding Alt+P and Alt+T.
    AppSettings::setHotKeyValue(QString(), QStringLiteral("HotKeyShowRecordPanel"));
    // The sheet is never shown, so the texts and positions checked below must be in place once the
    // constructor returns.
    ZTShowRecordSettingsAlert sheet;
    EXPECT_EQ(sheet.titleLabel()->text(), Lang::LangWithKeys(QStringLiteral("Comm:AreYouReady")));
    EXPECT_EQ(sheet.titleLabel()->palette().color(QPalette::WindowText), QColor(33, 33, 33));
    EXPECT_EQ(sheet.micStatus()->text(), Lang::LangWithKeys(QStringLiteral("Comm:OFF")));
    EXPECT_EQ(sheet.micLabel()->text(), Lang::LangWithKeys(QStringLiteral("Options:RecordingMicrophone")) + ":");
    EXPECT_EQ(sheet.hotkeyLabel()->text(), Lang::LangWithKeys(QStringLiteral("Comm:Hotkey")) + ":");
    EXPECT_EQ(sheet.pauseOrResumeHotKey()->text(),
              Lang::LangWithKeys(QStringLiteral("Options:GeneralHotkeyPause")) + "  [ Alt+P ]");
    EXPECT_EQ(sheet.stopHotKey()->text(),
              Lang::LangWithKeys(QStringLiteral("Options:GeneralHotkeyStop")) + "  [ Alt+T ]");
    EXPECT_EQ(sheet.recordPanelHotKey()->text(),
              Lang::LangWithKeys(QStringLiteral("Options:HotkeyShowOrHiddenRecToolbar")) + "  [  ]");
    EXPECT_EQ(sheet.doNotShowBox()->text(), Lang::LangWithKeys(QStringLiteral("Comm:DontShowAgain")));
    EXPECT_EQ(sheet.okButton()->text(), Lang::LangWithKeys(QStringLiteral("Button:OK")));
    EXPECT_EQ(sheet.backButton()->text(), Lang::LangWithKeys(QStringLiteral("Button:Back")));

    // The labels share one width; every value starts 10 points after them.
    EXPECT_EQ(sheet.micLabel()->width(), sheet.hotkeyLabel()->width());
    // A label at x 20 and 100 wide would put every value at 130.
    const int valueX = sheet.micLabel()->x() + sheet.micLabel()->width() + 10;
    for (QLabel* value : {sheet.micStatus(), sheet.pauseOrResumeHotKey(), sheet.stopHotKey(), sheet.recordPanelHotKey()})
        EXPECT_EQ(value->x(), valueX) << value->text().toStdString();
    // Whole-number division rounds down: a title 151 wide on a sheet 400 wide would start at 124.
    EXPECT_EQ(sheet.titleLabel()->x(), (sheet.width() - sheet.titleLabel()->width()) / 2);
}

// The three sheets share one stored setting, so their order matters: Back must leave it false for
// the second sheet to open unticked, and OK must set it for the third to open ticked.
TEST(ReadySheet, OkStoresTheBoxBackStoresNothing)
{
    {
        ZTShowRecordSettingsAlert sheet;
        EXPECT_FALSE(sheet.doNotShowBox()->isChecked());
        sheet.doNotShowBox()->setChecked(true);
        sheet.BtnCancel();
        EXPECT_EQ(sheet.result(), 0);
        EXPECT_FALSE(AppSettings::getBoolDoNotShowRecordSettings());
    }
    {
        ZTShowRecordSettingsAlert sheet;
        EXPECT_FALSE(sheet.doNotShowBox()->isChecked());
        sheet.doNotShowBox()->setChecked(true);
        sheet.BtnSure();
        EXPECT_EQ(sheet.result(), 1);
        EXPECT_TRUE(AppSettings::getBoolDoNotShowRecordSettings());
    }
    ZTShowRecordSettingsAlert shownAgain;
    EXPECT_TRUE(shownAgain.doNotShowBox()->isChecked());
    shownAgain.doNotShowBox()->setChecked(false);
    // Clicking the button, where the blocks above call the handlers directly, also checks that OK
    // is connected. Unticking must store false over the earlier true.
    shownAgain.okButton()->click();
    EXPECT_FALSE(AppSettings::getBoolDoNotShowRecordSettings());
}

TEST(ReadySheet, GateAnswersTheSheetOrSkipsIt)
{
    QWidget mainWindow;
    // The gate does not return until the sheet is answered, so the answer is queued beforehand and
    // runs in the sheet's own event loop. The timer's lambda copies the pointer because this call
    // has ended by the time it fires.
    auto answerWith = [](const char* button) {
        QTimer::singleShot(50, [button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* sheet = dynamic_cast<ZTShowRecordSettingsAlert*>(w); sheet && sheet->isVisible()) {
                    // Comparing through std::string checks the characters, not the addresses of
                    // two literals.
                    if (button == std::string("ok"))
                        sheet->okButton()->click();
                    else
                        sheet->reject(); // Escape, or the window closed
                }
        });
    };
    answerWith("back");
    EXPECT_FALSE(ZTShowRecordSettingsAlert::runBeforeRecording(&mainWindow));
    // OK with the box unticked stores false, so only the next line turns the sheet off.
    answerWith("ok");
    EXPECT_TRUE(ZTShowRecordSettingsAlert::runBeforeRecording(&mainWindow));

    AppSettings::setBoolDoNotShowRecordSettings(true);
    bool shown = false;
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<ZTShowRecordSettingsAlert*>(w) && w->isVisible()) {
                shown = true;
                // Should the sheet come up after all, closing it lets the gate return, and the
                // test fails instead of hanging.
                static_cast<QDialog*>(w)->reject();
            }
    });
    EXPECT_TRUE(ZTShowRecordSettingsAlert::runBeforeRecording(&mainWindow));
    // A skipped sheet runs no event loop, so the 50 ms timer is still waiting here. Handling
    // events for 150 ms lets it look for a sheet; without that, the last check would pass
    // untested.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 150)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(shown);
}
