// The schedule editor used through its controls: creating and refusing tasks
// with the alert the user sees, removing them, and the form's rules.
#include "schedule/ScheduleTaskDelegate.h"
#include "schedule/ScheduleWindowController.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <algorithm>

namespace {

// Stands in for the owner of the editor: it answers the camera question from a flag that a test
// can flip at any time, and counts the close notices so that a test can see that exactly one
// arrived.
class Delegate : public ScheduleTaskDelegate {
public:
    bool camera = false;
    int closes = 0;
    bool scheduleTaskCanUseCamera(ScheduleWindowController*) override { return camera; }
    void scheduleTaskDidClose(ScheduleWindowController*) override { ++closes; }
};

// Runs the event loop in slices until the condition holds or the time is up. A condition that
// already holds returns before any event is handled. The result comes from asking once more after
// the loop, so a condition that turned true during the last slice still counts.
bool spinUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Without the pause an idle queue would make this a busy loop; it also leaves time to
        // other threads.
        QThread::msleep(2);
    }
    return condition();
}

// Holds one editor over a task list that starts empty, plus the delegate it reports to. GoogleTest
// builds a new fixture for each test, so tasks in the list do not carry over, whereas what goes
// through AppSettings lies outside the fixture.
class ScheduleWindowTest : public ::testing::Test {
protected:
    void SetUp() override { open(ScheduleClock::system()); }

    // A new editor over the list, on the clock given, shown.
    void open(const ScheduleClock& clock)
    {
        // The new editor is built before the assignment destroys the one it replaces, so when a
        // test calls this after SetUp both exist for a moment over the same list.
        editor = std::make_unique<ScheduleWindowController>(nullptr, list, clock);
        editor->setDelegate(&delegate);
        // Called by hand ahead of show(), and after the delegate is set, because this step takes
        // up the delegate's camera answer and the saved area.
        editor->_windowWillShow();
        editor->show();
    }
    void TearDown() override
    {
        editor.reset();
        // Lets events that are still queued run while the list and the delegate exist.
        QCoreApplication::processEvents();
    }

    template <typename Widget>
    Widget* control(const char* name)
    {
        // Looks through all descendants for both the object name and the widget type, so a renamed
        // control or one of another type fails here with its name in the message.
        auto* widget = editor->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    void setTimes(const QDateTime& start, const QDateTime& stop)
    {
        // Sets date and time together. A test that wants the picker's date left alone calls
        // setTime instead.
        control<QDateTimeEdit>("m_datePickerStartTime")->setDateTime(start);
        control<QDateTimeEdit>("m_datePickerStopTime")->setDateTime(stop);
    }

    // Presses Create and waits for the outcome. The text of the alert shown,
    // heading and detail joined by " | ", or empty when the task was created.
    QString create()
    {
        // Taken before the click, because success is recognised by the table growing beyond this
        // number.
        const int rows = table()->rowCount();
        // Closes what an earlier step left open, so that an alert found later belongs to this
        // click.
        alerts();
        bool refused = false;
        QMetaObject::Connection connection =
            QObject::connect(editor.get(), &ScheduleWindowController::taskRefused, [&] { refused = true; });
        control<QPushButton>("m_btnCreateTask")->click();
        // There are two possible ends, a refusal signal or a new row, and whichever comes first
        // stops the wait. Waiting for the row alone would spend the full five seconds on each
        // refusal.
        EXPECT_TRUE(spinUntil([&] { return refused || table()->rowCount() > rows; }));
        // The lambda writes to a local of this call, so the connection must end before returning;
        // a later refusal would otherwise write to a variable that is gone.
        QObject::disconnect(connection);
        // An alert next to a created task gives a text that is not empty, so callers that compare
        // with an empty string fail instead of missing it.
        if (!refused)
            return alerts().isEmpty() ? QString() : QStringLiteral("(an alert with the task created)");
        // The alert is built on the main queue.
        spinUntil([&] { return visibleAlerts() > 0; }, 2000);
        const auto shown = alerts();
        // Two alerts for one refusal fail here, even though the first text alone might match what
        // the caller expects.
        EXPECT_EQ(shown.size(), 1);
        return shown.isEmpty() ? QStringLiteral("(no alert)") : shown.first();
    }

    // Counts by visibility, since a closed sheet may still be a child of the editor. Unlike
    // alerts(), it leaves the sheets open, so it can be polled.
    int visibleAlerts()
    {
        const auto sheets = editor->findChildren<AlertSheet*>();
        return static_cast<int>(std::count_if(sheets.begin(), sheets.end(), [](AlertSheet* s) { return s->isVisible(); }));
    }

    // The alerts on the editor, which are then closed.
    QStringList alerts()
    {
        QStringList texts;
        for (AlertSheet* sheet : editor->findChildren<AlertSheet*>()) {
            // A sheet closed by an earlier call may still be found here; skipping it keeps its
            // text from being reported twice.
            if (!sheet->isVisible())
                continue;
            texts.append(sheet->messageText() + QStringLiteral(" | ") + sheet->informativeText());
            sheet->close();
        }
        // Handles what closing the sheets has queued before the caller goes on.
        QCoreApplication::processEvents();
        return texts;
    }

    QTableWidget* table() { return control<QTableWidget>("m_taskListTable"); }

    // Declared before the editor, as is the delegate, so both are destroyed after it. The tests
    // read this list directly to see what the editor put into it.
    ScheduleTaskList list{std::vector<ScheduleTaskRef>{}};
    Delegate delegate;
    std::unique_ptr<ScheduleWindowController> editor;
};

} // namespace

TEST_F(ScheduleWindowTest, ATaskIsCreatedListedAndStored)
{
    EXPECT_EQ(control<QLineEdit>("m_txtTaskName")->text(), QStringLiteral("Task 1"));
    // An hour ahead leaves plenty of time for the start to be still in the future when Create is
    // pressed.
    const QDateTime start = QDateTime::currentDateTime().addSecs(3600);
    setTimes(start, start.addSecs(90));
    EXPECT_EQ(create(), QString());

    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(table()->item(0, 0)->text(), QStringLiteral("Task 1"));
    EXPECT_EQ(table()->item(0, 1)->text(), QStringLiteral("Waiting"));
    // The 90 seconds between the two pickers, written as hours, minutes and seconds: 90 = 1 * 60 +
    // 30.
    EXPECT_EQ(table()->item(0, 3)->text(), QStringLiteral("00:01:30"));
    EXPECT_EQ(table()->item(0, 4)->text(), QStringLiteral("Record full screen"));
    EXPECT_EQ(AppSettings::scheduleTaskCount(), 1);
    // The proposed name moves on with the count of created tasks: with a count of 1 the form
    // offers number 2.
    EXPECT_EQ(control<QLineEdit>("m_txtTaskName")->text(), QStringLiteral("Task 2"));
    ASSERT_EQ(list.Tasks().size(), 1u);
    // The stored list is waited for rather than read at once, since the new row may be there
    // before the settings are.
    ASSERT_TRUE(spinUntil([] { return AppSettings::getScheduleTasks().size() == 1; }));
    EXPECT_EQ(AppSettings::getScheduleTasks()[0].toMap().value(QStringLiteral("taskName")).toString(),
              QStringLiteral("Task 1"));

    // Showing the window again rebuilds the rows.
    editor->_windowWillShow();
    // Two calls in a row: if showing appended rows without clearing the old ones, the single task
    // would be listed more than once.
    editor->_windowWillShow();
    EXPECT_EQ(table()->rowCount(), 1);
}

// Walks through the form's rules one at a time. The controls keep their values between the steps,
// so each fault has to be repaired before the next one can be reported, and the order of the steps
// matters.
TEST_F(ScheduleWindowTest, EachInvalidFormShowsOneAlertAndStoresNothing)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(3600);
    setTimes(start, start.addSecs(60));
    // Three blanks count as no name, so a check for an empty string alone would not be enough.
    control<QLineEdit>("m_txtTaskName")->setText(QStringLiteral("   "));
    const QString heading = QStringLiteral("The task could not be created | ");
    EXPECT_EQ(create(), heading + QStringLiteral("Please enter a task name."));
    control<QLineEdit>("m_txtTaskName")->setText(QStringLiteral("a/b"));
    EXPECT_EQ(create(), heading + QStringLiteral("A task name cannot contain “/” and cannot be “.” or “..”."));
    control<QLineEdit>("m_txtTaskName")->setText(QStringLiteral("Fine"));

    // The stop time stays an hour ahead, so the start five seconds in the past is the one rule
    // broken.
    setTimes(QDateTime::currentDateTime().addSecs(-5), start);
    EXPECT_EQ(create(), heading + QStringLiteral("The start time must be in the future."));
    // Equal times give a length of 0 seconds, one short of the least allowed.
    setTimes(start, start);
    EXPECT_EQ(create(), heading + QStringLiteral("The stop time must be at least one second after the start time."));

    // From here on the length comes from the duration fields, which are still at zero; the equal
    // pickers no longer matter.
    control<QRadioButton>("m_radioStopAtDuration")->click();
    EXPECT_EQ(create(), heading + QStringLiteral("The duration must be at least one second."));

    // A valid length clears the previous complaint, so that the next refusal can be about the
    // area.
    control<QSpinBox>("m_durationS")->setValue(5);
    control<QRadioButton>("m_radioActionRegion")->click();
    // The area step means nothing if a region was already chosen, so the test stops here in that
    // case.
    ASSERT_TRUE(editor->customRegion().isNull());
    EXPECT_EQ(create(), heading + QStringLiteral("Customized recording area can not be 0."));

    // The area is still unset, yet the expected alert is about the weekdays: that rule is checked
    // ahead of the area rule.
    control<QCheckBox>("m_checkboxDaily")->setChecked(true);
    EXPECT_EQ(create(), heading + QStringLiteral("Choose at least one day of the week for a daily task."));

    EXPECT_EQ(table()->rowCount(), 0);
    EXPECT_TRUE(list.Tasks().empty());
    EXPECT_TRUE(AppSettings::getScheduleTasks().isEmpty());
    // A refusal must not use up a number either, since the next proposed name follows this count.
    EXPECT_EQ(AppSettings::scheduleTaskCount(), 0);
}

TEST_F(ScheduleWindowTest, AnOverlappingTaskIsRefusedUntilTheOtherIsRemoved)
{
    // All times are offsets from one moment a day ahead, so even the task that starts two hours
    // earlier lies in the future.
    const QDateTime ten = QDateTime::currentDateTime().addDays(1);
    setTimes(ten, ten.addSecs(3600));
    ASSERT_EQ(create(), QString());
    // The first task covers 0 to 3600 seconds, this one 1800 to 5400, so they share the half hour
    // from 1800 to 3600.
    setTimes(ten.addSecs(1800), ten.addSecs(5400));
    EXPECT_EQ(create(), QStringLiteral("The task could not be created | This task overlaps another scheduled task."));
    // Covers -7200 to -3600 and so ends a full hour before the first task begins.
    setTimes(ten.addSecs(-7200), ten.addSecs(-3600));
    EXPECT_EQ(create(), QString()) << "a task wholly earlier does not overlap";
    ASSERT_EQ(table()->rowCount(), 2);

    // Row 0 has to be the task created first, though the other starts earlier: the last step
    // succeeds only if the task covering 0 to 3600 is the one removed.
    table()->selectRow(0);
    control<QPushButton>("m_btnRemoveTask")->click();
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(list.Tasks().size(), 1u);
    EXPECT_EQ(AppSettings::getScheduleTasks().size(), 1);
    // The same times that were refused above, now accepted because nothing overlaps them any more.
    setTimes(ten.addSecs(1800), ten.addSecs(5400));
    EXPECT_EQ(create(), QString());
}

TEST_F(ScheduleWindowTest, AStopTimeNeverRepeatsAndTheControlsFollowTheChoices)
{
    auto* repeat = control<QCheckBox>("m_checkboxRepeat");
    auto* count = control<QSpinBox>("m_txtRepeatCount");
    // A fixed duration is the choice that permits repeating, so the test begins there before
    // switching away.
    control<QRadioButton>("m_radioStopAtDuration")->click();
    EXPECT_TRUE(repeat->isEnabled());
    EXPECT_FALSE(control<QDateTimeEdit>("m_datePickerStopTime")->isEnabled());
    repeat->setChecked(true);
    EXPECT_TRUE(control<QRadioButton>("m_radioRepeatByManually")->isEnabled());
    // Turning repeat on is not enough for the count field; it also needs the choice to repeat by
    // count.
    EXPECT_FALSE(count->isEnabled());
    control<QRadioButton>("m_radioRepeatByCount")->click();
    EXPECT_TRUE(count->isEnabled());

    // Switching back must clear the repeat box as well as disable it. A box left checked but
    // disabled could still reach the task as a repeat that the user can no longer turn off.
    control<QRadioButton>("m_radioStopAtTime")->click();
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_FALSE(repeat->isEnabled());
    EXPECT_FALSE(count->isEnabled());
    EXPECT_FALSE(control<QSpinBox>("m_durationH")->isEnabled());
    const QDateTime start = QDateTime::currentDateTime().addSecs(600);
    setTimes(start, start.addSecs(60));
    ASSERT_EQ(create(), QString());
    // Looks at the task itself, since the controls could look right while the task still carried
    // the repeat.
    EXPECT_FALSE(list.Tasks()[0]->RepeatEnabled());

    // The area button follows the action; the daily box turns the pickers into times of day.
    EXPECT_FALSE(control<QPushButton>("m_btnSelectRegion")->isEnabled());
    control<QRadioButton>("m_radioActionRegion")->click();
    EXPECT_TRUE(control<QPushButton>("m_btnSelectRegion")->isEnabled());
    control<QCheckBox>("m_checkboxDaily")->setChecked(true);
    EXPECT_EQ(control<QDateTimeEdit>("m_datePickerStartTime")->displayFormat(), QStringLiteral("HH:mm:ss"));
    EXPECT_TRUE(control<QPushButton>("m_btnWeekOn")->isVisible());
    control<QPushButton>("m_btnWeekOn")->click();
    EXPECT_TRUE(editor->findChild<QWidget*>(QStringLiteral("m_boxWeekOn"))->isVisible());
    // With no weekday checked there is nothing to save; the first checked day enables the button.
    EXPECT_FALSE(control<QPushButton>("m_btnWeekOnSave")->isEnabled());
    control<QCheckBox>("m_weekTuesday")->setChecked(true);
    EXPECT_TRUE(control<QPushButton>("m_btnWeekOnSave")->isEnabled());
    // Leaving daily mode must undo both changes, the short display format and the weekday button.
    control<QCheckBox>("m_checkboxDaily")->setChecked(false);
    EXPECT_EQ(control<QDateTimeEdit>("m_datePickerStartTime")->displayFormat(), ScheduleWindowController::dateTimePattern());
    EXPECT_FALSE(control<QPushButton>("m_btnWeekOn")->isVisible());
}

// The pickers write a date and time as the chosen language does, every
// field of a fixed width; what they hold is the same moment in either form.
TEST_F(ScheduleWindowTest, ThePickersWriteDatesInTheChosenLanguage)
{
    // Month and day differ and each field has one digit, so both a swapped order and a lost
    // leading zero would show in the text.
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 5, 7));
    const struct {
        const char* language;
        const char* pattern;
        const char* text;
    } cases[] = {{"English", "MM/dd/yyyy HH:mm:ss", "03/04/2026 09:05:07"},
                 {"German", "dd.MM.yyyy HH:mm:ss", "04.03.2026 09:05:07"}};
    for (const auto& c : cases) {
        // The language is shared by the whole process, and the open editor takes it up when
        // ChangeLanguageText is called.
        Lang::changeLangWithLang(QString::fromLatin1(c.language));
        editor->ChangeLanguageText();
        auto* picker = control<QDateTimeEdit>("m_datePickerStartTime");
        picker->setDateTime(when);
        EXPECT_EQ(picker->displayFormat().toStdString(), c.pattern) << c.language;
        EXPECT_EQ(picker->text().toStdString(), c.text) << c.language;
        EXPECT_EQ(picker->dateTime(), when) << c.language;
    }
    // Puts the shared language back, because other tests compare against English texts.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

TEST_F(ScheduleWindowTest, TheWeekdaysStartOnTheLanguagesFirstDayOfTheWeek)
{
    const struct {
        const char* language;
        const char* first;
        const char* last;
    } cases[] = {{"English", "m_weekSunday", "m_weekSaturday"}, {"German", "m_weekMonday", "m_weekSunday"}};
    for (const auto& c : cases) {
        Lang::changeLangWithLang(QString::fromLatin1(c.language));
        editor->ChangeLanguageText();
        auto* grid = qobject_cast<QGridLayout*>(control<QWidget>("m_boxWeekOn")->layout());
        ASSERT_TRUE(grid);
        const auto place = [&](const char* name) {
            // No cell has the position -1, and a box that is not in the grid leaves these values
            // untouched, so it fails the comparison.
            int row = -1, column = -1, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(control<QCheckBox>(name)), &row, &column, &rows, &columns);
            return std::make_pair(row, column);
        };
        EXPECT_EQ(place(c.first), std::make_pair(0, 0)) << c.language;
        // The seventh box in rows of four: index 6 gives row 6 / 4 = 1 and column 6 % 4 = 2.
        EXPECT_EQ(place(c.last), std::make_pair(1, 2)) << c.language;
    }
    Lang::changeLangWithLang(QStringLiteral("English"));
}

TEST_F(ScheduleWindowTest, ADailyTaskListsItsWeekdaysWhenSelected)
{
    control<QCheckBox>("m_checkboxDaily")->setChecked(true);
    control<QCheckBox>("m_weekMonday")->setChecked(true);
    control<QCheckBox>("m_weekFriday")->setChecked(true);
    control<QRadioButton>("m_radioStopAtDuration")->click();
    control<QSpinBox>("m_durationM")->setValue(30);
    ASSERT_EQ(create(), QString());
    // Weekdays are kept as number texts, here Monday as 1 and Friday as 5, while the label below
    // shows their names.
    EXPECT_EQ(list.Tasks()[0]->WeeksOn(), (QStringList{QStringLiteral("1"), QStringLiteral("5")}));
    // Compares the beginning alone, because the time that follows depends on when the test runs.
    EXPECT_TRUE(table()->item(0, 2)->text().startsWith(QStringLiteral("Every day at ")));
    EXPECT_EQ(table()->item(0, 6)->text(), QStringLiteral("Yes"));
    table()->selectRow(0);
    EXPECT_EQ(control<QLabel>("m_lblTableSelection")->text(), QStringLiteral("Monday, Friday"));
    table()->clearSelection();
    EXPECT_TRUE(control<QLabel>("m_lblTableSelection")->text().isEmpty());
}

TEST_F(ScheduleWindowTest, TheAreaIsChosenOnTheOverlayAndKept)
{
    QRectF offered;
    QWidget* overlay = nullptr;
    // Replaces the real overlay with a plain widget and notes the rectangle handed over, so the
    // test can check the starting area and later see that the editor hides the widget it was
    // given.
    editor->setRegionOverlayOpener([&](ScheduleWindowController*, const QRectF& start) {
        offered = start;
        overlay = new QWidget;
        overlay->show();
        return overlay;
    });
    // Has to be saved before the next call, which reads it into the form.
    AppSettings::setScheduleTaskLastSelectedRegion(QRectF(5, 6, 700, 400));
    editor->_windowWillShow();
    EXPECT_EQ(control<QLabel>("m_lblRegionInfo")->text(), QStringLiteral("( 5:6 700x400 )"));
    control<QRadioButton>("m_radioActionRegion")->click();
    control<QPushButton>("m_btnSelectRegion")->click();
    EXPECT_EQ(offered, QRectF(5, 6, 700, 400));
    ASSERT_TRUE(overlay);

    // Plays the part of the overlay reporting a finished choice.
    editor->selectRegionWindow(QRectF(100.7, 200, 641, 361));
    EXPECT_FALSE(overlay->isVisible()) << "the overlay is ordered out";
    // The label cuts the fraction off, 100.7 to 100, where rounding would give 101. The settings
    // and the task keep the exact value.
    EXPECT_EQ(control<QLabel>("m_lblRegionInfo")->text(), QStringLiteral("( 100:200 641x361 )"));
    EXPECT_EQ(AppSettings::getScheduleTaskLastSelectedRegion(), QRectF(100.7, 200, 641, 361));
    const QDateTime start = QDateTime::currentDateTime().addSecs(600);
    setTimes(start, start.addSecs(60));
    ASSERT_EQ(create(), QString());
    EXPECT_EQ(list.Tasks()[0]->CustomRegion(), QRectF(100.7, 200, 641, 361));
    EXPECT_EQ(table()->item(0, 4)->text(), QStringLiteral("Record area (641x361)"));

    // A cancelled choice keeps the area.
    control<QPushButton>("m_btnSelectRegion")->click();
    editor->didCancelSelectRegion();
    EXPECT_EQ(editor->customRegion(), QRectF(100.7, 200, 641, 361));
}

TEST_F(ScheduleWindowTest, WithoutACameraTheWebcamSaysWhyAndClosingTellsTheDelegate)
{
    // No camera: the tool tip says so, and choosing it says so and goes back.
    auto* webcam = control<QRadioButton>("m_radioActionWebcam");
    EXPECT_EQ(webcam->toolTip(), Lang::LangWithKeys(QStringLiteral("Comm:NoCameraFound")));
    // Selects a known action first, so that it is clear where the refused webcam choice has to go
    // back to.
    control<QRadioButton>("m_radioActionRegion")->click();
    webcam->click();
    ASSERT_TRUE(spinUntil([&] { return visibleAlerts() == 1; }));
    EXPECT_EQ(alerts(), QStringList{Lang::LangWithKeys(QStringLiteral("Comm:NoCameraFound")) + QStringLiteral(" | ")
                                    + Lang::LangWithKeys(QStringLiteral("Comm:NoCameraFoundHint"))});
    EXPECT_TRUE(control<QRadioButton>("m_radioActionRegion")->isChecked());
    EXPECT_TRUE(control<QPushButton>("m_btnSelectRegion")->isEnabled());

    // Changing the flag is not enough by itself; the editor is shown again so that it asks the
    // delegate anew.
    delegate.camera = true;
    editor->_windowWillShow();
    EXPECT_TRUE(webcam->toolTip().isEmpty());
    webcam->click();
    // Gives an alert that was queued the chance to appear, or the check for none below would prove
    // little.
    QCoreApplication::processEvents();
    EXPECT_TRUE(webcam->isChecked());
    EXPECT_EQ(visibleAlerts(), 0);

    control<QPushButton>("m_btnOK")->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(delegate.closes, 1);
}

// A daily task's pickers show times of day only; its length comes from
// those times, overnight too, whatever the hour the editor was opened at.
TEST_F(ScheduleWindowTest, ADailyTaskTakesItsLengthFromItsTimesOfDayAlone)
{
    struct Case {
        QTime opened;
        QTime start;
        QTime stop;
        qint64 length; // 0: refused
    };
    // Openings late in the evening are included because the pickers' hidden dates may then differ.
    // Overnight, 23:00 to 01:00 is -22 hours, and adding a day gives 2 hours or 7200 seconds.
    // Equal times are refused, not taken as a whole day.
    const Case cases[] = {
        {QTime(10, 0), QTime(9, 0), QTime(10, 0), 3600},  {QTime(23, 30), QTime(9, 0), QTime(10, 0), 3600},
        {QTime(22, 59, 30), QTime(9, 0), QTime(10, 0), 3600}, {QTime(10, 0), QTime(23, 0), QTime(1, 0), 7200},
        {QTime(23, 30), QTime(23, 0), QTime(1, 0), 7200}, {QTime(10, 0), QTime(8, 0), QTime(8, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened.toString().toStdString() + " " + c.start.toString().toStdString() + "-"
                     + c.stop.toString().toStdString());
        // The task of the previous case would otherwise overlap this one or spoil the count of
        // one.
        list.removeTasks(list.Tasks());
        // 2 March 2026 is a Monday, the same weekday that is checked below.
        const ManualClock clock(QDateTime(QDate(2026, 3, 2), c.opened));
        open(clock);
        control<QCheckBox>("m_checkboxDaily")->setChecked(true);
        control<QCheckBox>("m_weekMonday")->setChecked(true);
        control<QRadioButton>("m_radioStopAtTime")->click();
        // As typed into the time-of-day pickers: their dates stay as they were.
        control<QDateTimeEdit>("m_datePickerStartTime")->setTime(c.start);
        control<QDateTimeEdit>("m_datePickerStopTime")->setTime(c.stop);
        const QString alert = create();
        if (c.length == 0) {
            EXPECT_TRUE(alert.endsWith(QStringLiteral(" | The stop time must be at least one second after the start time.")))
                << alert.toStdString();
            EXPECT_TRUE(list.Tasks().empty());
        } else {
            EXPECT_TRUE(alert.isEmpty()) << alert.toStdString();
            ASSERT_EQ(list.Tasks().size(), 1u);
            EXPECT_EQ(list.Tasks()[0]->Duration(), c.length);
            // The length must agree with the stored times too, so an overnight stop has to lie on
            // the day after the start.
            EXPECT_EQ(list.Tasks()[0]->StartAtTime().secsTo(list.Tasks()[0]->StopAtTime()), c.length);
        }
        editor.reset(); // before its clock goes
    }
}

