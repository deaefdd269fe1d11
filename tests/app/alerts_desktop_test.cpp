// The program's alerts on the test desktop: whichever part of the program
// asks (the shell, the shared alerts, the converter, the warning box, the
// message with links), the user gets the one alert, a dialog titled with the
// program's name, and a sheet stands centred on its window. The list's
// Delete question is asked through the real main window, clicked with xdotool.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/ShellAlerts.h"
#include "app/ZTRightMenuTableView.h"
#include "conversion/ConversionSheets.h"
#include "shared/AppSettings.h"
#include "shared/CommUtils.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/ZTAlertWindow.h"
#include "shared/support/UiDriver.h"
#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

// Every dialog shown, whatever its class.
QList<QDialog*> shownDialogs()
{
    // Searching for QDialog and not for AlertSheet lets the tests notice a dialog of the wrong
    // class or a second one.
    QList<QDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialogs << dialog;
    return dialogs;
}

// The alert once it is mapped and placed.
AlertSheet* waitForAlert()
{
    AlertSheet* alert = nullptr;
    const bool shown = uidriver::waitUntil([&] {
        const QList<QDialog*> dialogs = shownDialogs();
        // The pointer is worked out afresh on each poll and stays null unless exactly one dialog
        // shows and it is an AlertSheet. Two dialogs at once therefore end in a timeout and a null
        // result.
        alert = dialogs.size() == 1 ? qobject_cast<AlertSheet*>(dialogs.first()) : nullptr;
        return alert && alert->windowHandle() && alert->windowHandle()->isExposed();
    });
    if (shown)
        uidriver::spin(150); // the window manager's frame
    // After a timeout the pointer may still hold an alert that never reached the screen, so the
    // outcome of the wait decides what is returned.
    return shown ? alert : nullptr;
}

// Centred: the alert's middle within a title bar's height of the area's middle.
void expectCentredOn(const QWidget* alert, const QRect& area, const std::string& who)
{
    // The frame geometry includes the title bar, which is why the height gets more room than the
    // width: an offset of 2,16 still passes, 3,0 does not.
    const QPoint offset = alert->frameGeometry().center() - area.center();
    EXPECT_LE(std::abs(offset.x()), 2) << who << " " << offset.x() << "," << offset.y();
    EXPECT_LE(std::abs(offset.y()), 16) << who << " " << offset.x() << "," << offset.y();
}

// Waits until no dialog is left, because waitForAlert accepts an alert only when it is the single
// one showing. In the delete question the first button is the one that refuses.
void closeWithFirstButton(AlertSheet* alert)
{
    alert->buttons().first()->click();
    uidriver::waitUntil([] { return shownDialogs().isEmpty(); });
}

TEST(AlertsDesktop, EveryPartOfTheProgramAsksWithTheOneAlertCentredOnItsWindow)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Recordings"));
    window.setGeometry(180, 140, 900, 600);
    ASSERT_TRUE(uidriver::showAndWait(&window));
    uidriver::spin(200);

    // Each of these calls returns while its alert is still open, so the loop can examine the alert
    // from outside. A call that blocks until the answer would hang here and belongs in the next
    // test.
    const std::pair<const char*, std::function<void()>> askers[] = {
        {"ShowUI error",
         [&] {
             ShowUI::showErrorMessage(QStringLiteral("The file cannot be read."), QStringLiteral("Not opened"), &window);
         }},
        {"ShowUI information",
         [&] { ShowUI::showInformationMessage(QStringLiteral("Size\t: 1.00 MB"), QStringLiteral("clip.mp4"), &window); }},
        {"shell question",
         [&] {
             ShellAlerts::ask(&window, QStringLiteral("Delete?"), QString(), {QStringLiteral("No"), QStringLiteral("Yes")},
                              ShellAlerts::Style::Warning);
         }},
        {"converter finish",
         [&] {
             ConversionSheets::show(&window, ConversionSheets::Style::Informational, QStringLiteral("Finished"),
                                    QStringLiteral("2 files converted."), {QStringLiteral("OK"), QStringLiteral("Open")});
         }},
        {"converter error",
         [&] {
             ConversionSheets::showErrorMessage(&window, QStringLiteral("Not added"), QStringLiteral("The file is not media."));
         }},
    };
    for (const auto& [who, ask] : askers) {
        ask();
        AlertSheet* alert = waitForAlert();
        ASSERT_NE(alert, nullptr) << who;
        // The parent and the window modality together make the alert a sheet: it belongs to this
        // window and blocks only this window and those above it, not the whole program.
        EXPECT_EQ(alert->parentWidget(), &window) << who;
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal) << who;
        EXPECT_EQ(alert->windowTitle(), AppSettings::AppName()) << who;
        expectCentredOn(alert, window.frameGeometry(), who);
        closeWithFirstButton(alert);
    }
}

TEST(AlertsDesktop, TheWarningBoxAndTheMessageWithLinksAreTheSameAlert)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    QWidget window;
    // Keep the window away from the middle of the screen, or an alert centred on the screen would
    // pass as centred on the window.
    window.setGeometry(1000, 300, 700, 500);
    ASSERT_TRUE(uidriver::showAndWait(&window));
    uidriver::spin(200);

    // Both wait for their answer: they are looked at while they run, and
    // closed whatever they turn out to be.
    QString seen;
    auto inspect = [&](const QRect& area) {
        // The timer only queues the inspection, which then runs in the event loop of the blocking
        // call that follows, so inspect has to be called first. The area is captured by value
        // because the parameter is gone by the time the timer fires.
        QTimer::singleShot(0, [&, area] {
            uidriver::waitUntil([] { return !shownDialogs().isEmpty(); });
            uidriver::spin(300);
            for (QDialog* dialog : shownDialogs()) {
                seen = QString::fromLatin1(dialog->metaObject()->className());
                if (auto* alert = qobject_cast<AlertSheet*>(dialog))
                    expectCentredOn(alert, area, seen.toStdString());
                // This stands outside the class check on purpose: a dialog of another class left
                // open would keep the blocking call from returning.
                dialog->done(0);
            }
        });
    };
    inspect(window.frameGeometry());
    CommUtils::ShowWarningBoxWithTitle(QStringLiteral("Upload"), QStringLiteral("Not signed in."), &window, QString());
    EXPECT_EQ(seen, QStringLiteral("AlertSheet"));

    // Without clearing, a second inspection that found no dialog would report the first one's
    // class in its failure.
    seen.clear();
    ZTAlertWindow links;
    links.setMessage(QStringLiteral("Read the online help."));
    links.addURL(QStringLiteral("https://example.org/help"), QStringLiteral("online help"));
    // This message is given no parent window, so it is measured against the screen, less the space
    // that panels and docks reserve.
    inspect(QGuiApplication::primaryScreen()->availableGeometry());
    links.runModal();
    EXPECT_EQ(seen, QStringLiteral("ZTAlertWindow"));
}

TEST(AlertsDesktop, TheListsDeleteQuestionIsASheetCentredOnTheMainWindow)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    // The language is set before the window is built, and the test looks its texts up through
    // Lang, so they match the translated buttons. It is process-wide, which is why English is put
    // back at the end.
    Lang::changeLangWithLang(QStringLiteral("German"));
    const QString clip = QDir(testenv::home()).filePath(QStringLiteral("clip.mp4"));
    // The file has to exist on disk, because the test tells a refused deletion by its still being
    // there.
    testfiles::writeFile(clip, "frames");
    MainWindow window;
    window.recordListModel()->append(RecordedVideoInfo::initWithFileName(clip, 1));
    window.recordListModel()->reload();
    ASSERT_TRUE(uidriver::showAndWait(&window));
    ZTRightMenuTableView* table = window.recordTable();
    const QRect row = table->visualRect(window.recordListModel()->index(0, 0));
    // visualRect is relative to the viewport, not to the table, so the viewport does the mapping.
    // Mapping from the table would be off by the header and frame.
    ASSERT_TRUE(uidriver::clickAt(table->viewport()->mapToGlobal(row.center())));
    ASSERT_TRUE(uidriver::waitUntil([&] { return table->selectionModel()->selectedRows().size() == 1; }));

    QPushButton* remove = nullptr;
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == Lang::LangWithKeys(QStringLiteral("Button:Delete")))
            remove = button;
    ASSERT_NE(remove, nullptr);
    // The button depends on the selected row and may be enabled a moment after it. A click on a
    // disabled button would raise no alert.
    ASSERT_TRUE(uidriver::waitUntil([&] { return remove->isEnabled(); }));
    ASSERT_TRUE(uidriver::click(remove));
    AlertSheet* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->parentWidget(), &window);
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Comm:DeleteConfirm")));
    expectCentredOn(alert, window.frameGeometry(), "delete question");
    closeWithFirstButton(alert); // No
    EXPECT_TRUE(QFile::exists(clip));

    // Escape, as a user gets away from a question, deletes nothing either.
    ASSERT_TRUE(uidriver::click(remove));
    // The alert is fetched again because the first one has been closed and may no longer exist.
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(uidriver::key(QStringLiteral("Escape")));
    ASSERT_TRUE(uidriver::waitUntil([] { return shownDialogs().isEmpty(); }));
    // A deletion that starts only after the dialog has closed gets time to happen, so the checks
    // below cannot pass merely by being early.
    uidriver::spin(300);
    EXPECT_TRUE(QFile::exists(clip));
    EXPECT_EQ(window.recordListModel()->rowCount(), 1);
    Lang::changeLangWithLang(QStringLiteral("English"));
}

} // namespace
