// Alerts, the count-down hook and the recording panel's placement, offscreen.
#include "shared/controls/ShowUI.h"

#include "shared/Lang.h"
#include "shared/ToolScreen.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ControlImage.h"
#include "shared/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <thread>

namespace {

// Collects every visible alert, so a test can check that none is open as well as reach the one
// that is. Callers wait for a non-empty list before they take first().
QList<AlertSheet*> openAlerts()
{
    QList<AlertSheet*> alerts;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* alert = qobject_cast<AlertSheet*>(widget); alert && alert->isVisible())
            alerts.append(alert);
    return alerts;
}

} // namespace

TEST(AlertSheet, ButtonsAnswerFromOneThousandInTheOrderAdded)
{
    QWidget window;
    window.show();
    // Declared after the window so that it is destroyed first. Once opened, the alert is the
    // window's child, and a parent destroyed earlier would try to delete this stack object.
    AlertSheet alert;
    alert.setMessageText(QStringLiteral("Install the audio device?"));
    alert.addButtonWithTitle(QStringLiteral("Install"));
    alert.addButtonWithTitle(QStringLiteral("Later"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));

    // The answer is 1000 plus the button's index, so pressing index 2 gives 1002. Escape also
    // gives 1002 here because the third button is Cancel.
    struct Case {
        int press;    // index of the button pressed, -1 for Escape
        int expected; // the answer
    };
    // One alert is opened four times, which also checks that it can be used again after it was
    // answered or rejected.
    for (const Case c : {Case{0, 1000}, Case{1, 1001}, Case{2, 1002}, Case{-1, 1002}}) {
        int answer = -1;
        // The handler must run within click() or reject(): the answer is compared straight
        // afterwards, with no event loop turned in between.
        alert.beginSheetModalForWindow(&window, [&](int code) { answer = code; });
        ASSERT_TRUE(alert.isVisible());
        EXPECT_EQ(alert.windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert.parentWidget(), &window);
        // QDialog turns the Escape key into reject(), so calling it directly takes the same path
        // without needing keyboard focus.
        if (c.press >= 0)
            alert.buttons().at(c.press)->click();
        else
            alert.reject();
        EXPECT_EQ(answer, c.expected) << c.press;
        EXPECT_FALSE(alert.isVisible());
        // Each opening adds its own handler.
        QObject::disconnect(&alert, &QDialog::finished, nullptr, nullptr);
    }
    EXPECT_TRUE(alert.buttons().first()->isDefault());
}

// Getting away from an alert (Escape, its close button) never says yes: it
// answers the alert's Cancel or No, and a notice's first button.
TEST(AlertSheet, EscapeAnswersCancelOrNoElseTheFirstButton)
{
    struct Case {
        QStringList keys; // the buttons' texts, in the order added
        int expected;
    };
    // The position of the button decides the number, not its meaning: No is 1001 when added second
    // and 1000 when added first. OK with OpenFolder has neither Cancel nor No, so the first
    // button's 1000 is expected.
    const Case cases[] = {
        {{"Button:OK"}, 1000},
        {{"Button:OK", "Button:OpenFolder"}, 1000},
        {{"Button:Yes", "Button:No"}, 1001},
        {{"Button:No", "Button:Yes"}, 1000}, // the list's Delete and Remove questions
        {{"Button:OK", "Button:Cancel"}, 1001},
    };
    // The buttons carry translated texts, so the second language shows that Cancel and No are
    // still recognised when they are not the English words.
    for (const char* language : {"English", "German"}) {
        Lang::changeLangWithLang(QString::fromLatin1(language));
        for (const Case& c : cases) {
            QWidget window;
            window.show();
            AlertSheet alert;
            for (const QString& key : c.keys)
                alert.addButtonWithTitle(Lang::LangWithKeys(key));
            int answer = -1;
            alert.beginSheetModalForWindow(&window, [&](int code) { answer = code; });
            alert.reject();
            EXPECT_EQ(answer, c.expected) << language << " " << c.keys.join(u',').toStdString();
        }
    }
    // The language is shared by the whole process, so it is put back for the tests that run later.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

TEST(AlertSheet, TextsArePlainAndEachStyleHasItsIcon)
{
    // Markup in a file name or message must appear as typed characters. Were the labels to detect
    // rich text, "<b>clip</b>.mp4" would lose its tags and show a bold word.
    AlertSheet alert;
    alert.setMessageText(QStringLiteral("<b>clip</b>.mp4"));
    alert.setInformativeText(QStringLiteral("<a href=\"x\">x</a> & <i>y</i>"));
    EXPECT_EQ(alert.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert.informativeLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert.messageLabel()->text(), QStringLiteral("<b>clip</b>.mp4"));
    for (const char* name : {"alert-warning", "alert-informational", "alert-critical"})
        EXPECT_FALSE(ControlImage::named(QString::fromLatin1(name)).isNull()) << name;
}

// The heading says what happened and the detail why; the window's title,
// never the heading, is the program's name.
TEST(ShowUI, ErrorMessageIsACriticalSheetWithItsHeadingOverItsReason)
{
    QWidget window;
    window.show();
    // The reason is the first argument and the heading the second, the reverse of their order on
    // the sheet.
    ShowUI::showErrorMessage(QStringLiteral("The disk is full."), QStringLiteral("The file was not saved"), &window);
    EXPECT_TRUE(openAlerts().isEmpty()); // queued on the main queue, not shown yet
    ASSERT_TRUE(uidriver::waitUntil([] { return !openAlerts().isEmpty(); }));
    AlertSheet* alert = openAlerts().first();
    EXPECT_EQ(alert->windowTitle(), AppSettings::AppName());
    EXPECT_EQ(alert->messageText(), QStringLiteral("The file was not saved"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("The disk is full."));
    EXPECT_TRUE(alert->messageLabel()->font().bold());
    EXPECT_FALSE(alert->informativeLabel()->font().bold());
    EXPECT_EQ(alert->alertStyle(), AlertSheet::Critical);
    // An assertion rather than an expectation, because the lines below take the first button and
    // would fail on an empty list.
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), Lang::LangWithKeys(QStringLiteral("Button:OK")));
    EXPECT_EQ(alert->parentWidget(), &window);
    alert->buttons().first()->click();
    // Waits until the sheet is gone so that it cannot be taken for the alert of a later test.
    EXPECT_TRUE(uidriver::waitUntil([] { return openAlerts().isEmpty(); }));
}

TEST(ShowUI, AlertForAWindowThatClosedMeanwhileStillShows)
{
    auto* window = new QWidget;
    window->show();
    std::thread worker([window] { ShowUI::showInformationMessage(QStringLiteral("Done"), QStringLiteral("Export"), window); });
    // After the join the alert has been requested but cannot have been shown, as this thread has
    // not run its event loop since. Deleting the window now puts its end exactly between the
    // request and the showing.
    worker.join();
    delete window;
    ASSERT_TRUE(uidriver::waitUntil([] { return !openAlerts().isEmpty(); }));
    AlertSheet* alert = openAlerts().first();
    // With its window gone the alert opens without a parent instead of being dropped or reaching
    // for the deleted widget.
    EXPECT_EQ(alert->parentWidget(), nullptr);
    EXPECT_EQ(alert->alertStyle(), AlertSheet::Informational);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Export"));
    alert->buttons().first()->click();
}

TEST(ShowUI, CountDownRunsModallyUntilItsWindowEndsIt)
{
    QWidget window;
    window.show();
    ShowUI::showCountDown(&window, &window); // nothing registered: returns at once

    // A QPointer turns null when its dialog is deleted, so the later check on it also proves that
    // closing the dialog did not destroy it.
    QPointer<QDialog> made;
    bool wasModal = false;
    ShowUI::setCountDownWindowFactory([&](QWidget* parent) {
        auto* dialog = new QDialog(parent);
        made = dialog;
        // The timer fires inside the modal loop that showCountDown() runs, and closing the dialog
        // from there is what ends that loop. The dialog is the timer's context, so the callback is
        // dropped if the dialog goes first.
        QTimer::singleShot(150, dialog, [dialog, &wasModal] {
            wasModal = dialog->isVisible() && dialog->isModal();
            dialog->close();
        });
        return dialog;
    });
    // Returns only after the dialog has closed, which is why wasModal can be read without waiting.
    ShowUI::showCountDown(&window, &window);
    // The factory holds references to this test's local variables, so it has to be removed before
    // they go out of scope.
    ShowUI::setCountDownWindowFactory({});
    EXPECT_TRUE(wasModal);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parentWidget(), &window);
    EXPECT_FALSE(made->isVisible());
}

namespace {

// Stands in for the region subsystem's panel.
struct FakePanel {
    // Keeps the arguments as received so that the test can compare what the template passed on.
    FakePanel(const QRectF& rect, bool fullScreen, bool showLevel)
        : rect(rect), fullScreen(fullScreen), showLevel(showLevel)
    {
    }
    void setDelegate(int* d) { delegate = d; }
    QWidget* window() { return &widget; }

    QRectF rect;
    bool fullScreen;
    bool showLevel;
    // Null until setDelegate() is called, so a template that left out that call would be noticed.
    int* delegate = nullptr;
    QWidget widget;
};

} // namespace

TEST(ShowUI, PanelShowsTheAudioLevelUnlessTheSourceIsNone)
{
    int delegate = 0;
    // Source 0 is the one that hides the level. The flag "source == 3" makes the same loop cover
    // both values of fullScreen: false for 0 to 2 and true for 3.
    for (const auto& [source, level] : {std::pair{0, false}, {1, true}, {2, true}, {3, true}}) {
        AppSettings::setSelectedAudioDevice(source);
        auto panel = ShowUI::showRegionRecordPanel<FakePanel>(&delegate, QRectF(10, 20, 300, 200), source == 3);
        EXPECT_EQ(panel->showLevel, level) << source;
        EXPECT_EQ(panel->rect, QRectF(10, 20, 300, 200));
        EXPECT_EQ(panel->fullScreen, source == 3);
        EXPECT_EQ(panel->delegate, &delegate);
        EXPECT_TRUE(panel->widget.isVisible());
        EXPECT_TRUE(panel->widget.testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(panel->widget.windowFlags() & Qt::FramelessWindowHint);
    }
}

TEST(ShowUI, PanelFrameIsTheStoredCurrentDisplay)
{
    // This display need not exist: the frame is expected to come from the stored value, without
    // being looked up among the connected ones.
    const ScreenInfo second(QStringLiteral("Side"), QRectF(1920, 0, 1280, 1024), 77, 1.0);
    AppSettings::setCurrentScreenInfo(second);
    EXPECT_EQ(ShowUI::regionRecordPanelFrame(), QRectF(1920, 0, 1280, 1024));
    // Clears the stored display, which the fallback below needs and which keeps the made-up one
    // from later tests.
    AppSettings::setCurrentScreenInfo(std::nullopt);
    // Without a stored display: the first display, or nothing without an X server.
    const auto first = ToolScreen::getFirstScreen();
    EXPECT_EQ(ShowUI::regionRecordPanelFrame(), first ? first->frame : QRectF());
}
