/*
 * Supplies the gallery's pictures of the schedule editor. One sample list, built on first use, is
 * handed to an editor for the plain page; the daily page takes such an editor and works its form
 * by clicking the controls found by object name. Nothing is built until a page's function is
 * called.
 */
#include "app/WindowGalleryPages.h"

#include "schedule/ScheduleWindowController.h"

#include <QAbstractButton>
#include <QDate>
#include <QSpinBox>

namespace app::WindowGallery {
namespace {

// The stop time is worked out from the start and the length, so the two agree with the duration:
// 9:30 and 900 seconds give a stop at 9:45.
ScheduleTaskRef sampleTask(const QString& name, const QDateTime& start, qint64 seconds, qint32 action, bool daily)
{
    auto task = std::make_shared<ScheduleTask>();
    task->setTaskName(name);
    task->setStartAtTime(start);
    task->setStopAtTime(start.addSecs(seconds));
    task->setDuration(seconds);
    task->setActionType(action);
    task->setIsDailyTask(daily);
    return task;
}

// The editor over a list of its own, so the user's schedule is never touched.
std::unique_ptr<QWidget> scheduleEditorWithTasks()
{
    // Being static, the list is filled by the first call and shared by every later editor, so its
    // dates stay relative to that first call. The other three tasks start tomorrow, which keeps
    // them in the future at whatever hour the pictures are made.
    static ScheduleTaskList tasks([] {
        const QDate tomorrow = QDate::currentDate().addDays(1);
        auto standup = sampleTask(QStringLiteral("Morning stand-up"), QDateTime(tomorrow, QTime(9, 30)), 900,
                                  ScheduleActionType::FullScreen, true);
        standup->setWeeksOn({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                             QStringLiteral("5")});
        auto demo = sampleTask(QStringLiteral("Product demo"), QDateTime(tomorrow, QTime(14, 0)), 3600,
                               ScheduleActionType::CustomArea, false);
        demo->setCustomRegion(QRectF(320, 180, 1280, 720));
        demo->setShutdownAfterRecording(true);
        auto diary = sampleTask(QStringLiteral("Webcam diary"), QDateTime(tomorrow, QTime(20, 0)), 600,
                                ScheduleActionType::WebCam, true);
        diary->setWeeksOn({QStringLiteral("0")});
        diary->setRepeatEnabled(true);
        diary->setRepeatTotalCount(2);
        // Started 600 seconds ago and 5400 long, it has 4800 seconds left, which fits the Running
        // status set below.
        auto lecture = sampleTask(QStringLiteral("Lecture"), QDateTime::currentDateTime().addSecs(-600), 5400,
                                  ScheduleActionType::FullScreen, false);
        lecture->setStatus(ScheduleTaskStatus::Running);
        return std::vector<ScheduleTaskRef>{lecture, standup, demo, diary};
    }());
    auto editor = std::make_unique<ScheduleWindowController>(nullptr, tasks);
    editor->_windowWillShow();
    return editor;
}

// The same editor with a daily, repeating area task being entered.
std::unique_ptr<QWidget> scheduleEditorWithDailyForm()
{
    auto editor = scheduleEditorWithTasks();
    const auto click = [&](const char* name) {
        if (auto* button = editor->findChild<QAbstractButton*>(QString::fromLatin1(name)))
            button->click();
    };
    // The clicks go through the form's own handlers, in this order. A click toggles a checkbox and
    // does nothing on a disabled button, so the result depends on the state each earlier click
    // leaves. A name that is not found is skipped without a message.
    for (const char* name : {"m_checkboxDaily", "m_btnWeekOn", "m_weekMonday", "m_weekWednesday", "m_weekFriday",
                             "m_radioStopAtDuration", "m_checkboxRepeat", "m_radioRepeatByCount", "m_radioActionRegion"})
        click(name);
    if (auto* minutes = editor->findChild<QSpinBox*>(QStringLiteral("m_durationM")))
        minutes->setValue(45);
    return editor;
}

} // namespace

Pages schedulePages()
{
    return {
        {QStringLiteral("schedule-editor"), [] { return scheduleEditorWithTasks(); }},
        {QStringLiteral("schedule-editor-daily"), [] { return scheduleEditorWithDailyForm(); }},
    };
}

} // namespace app::WindowGallery
