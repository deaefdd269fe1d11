#include "app/WindowGallery.h"

#include "app/AnnotationGallery.h"
#include "app/ControlsGallery.h"
#include "app/MainWindow.h"
#include "platform/SystemLog.h"
#include "recording/ZTVolumeWIndowController.h"
#include "recording/audio/AudioKextManager.h"
#include "schedule/ScheduleWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSpinBox>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace app::WindowGallery {
namespace {

using Factory = std::function<std::unique_ptr<QWidget>()>;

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
    for (const char* name : {"m_checkboxDaily", "m_btnWeekOn", "m_weekMonday", "m_weekWednesday", "m_weekFriday",
                             "m_radioStopAtDuration", "m_checkboxRepeat", "m_radioRepeatByCount", "m_radioActionRegion"})
        click(name);
    if (auto* minutes = editor->findChild<QSpinBox*>(QStringLiteral("m_durationM")))
        minutes->setValue(45);
    return editor;
}

// One entry per window the program can show; new windows add themselves here.
std::vector<std::pair<QString, Factory>> windows()
{
    std::vector<std::pair<QString, Factory>> all = {
        {QStringLiteral("main-window"), [] { return std::make_unique<MainWindow>(); }},
        {QStringLiteral("volume-sheet"), [] {
             return std::make_unique<ZTVolumeWIndowController>(3, AudioKextManager::getDefaultAudioOutputName(),
                                                               AudioKextManager::getDefaultAudioInputName());
         }},
        {QStringLiteral("annotation-editor"), [] { return AnnotationGallery::makeEditorPreview(false); }},
        {QStringLiteral("annotation-editor-text"), [] { return AnnotationGallery::makeEditorPreview(true); }},
        {QStringLiteral("annotation-drawing"), [] { return AnnotationGallery::makeDrawingPreview(); }},
        {QStringLiteral("schedule-editor"), [] { return scheduleEditorWithTasks(); }},
        {QStringLiteral("schedule-editor-daily"), [] { return scheduleEditorWithDailyForm(); }},
    };
    for (auto& control : ControlsGallery::windows())
        all.push_back(std::move(control));
    return all;
}

bool render(QWidget& window, const QString& path)
{
    window.show();
    window.raise();
    // Let the window manager map and the widgets paint.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
    return window.grab().save(path, "PNG");
}

} // namespace

int renderAll(const QString& folder)
{
    QDir().mkpath(folder);
    int failures = 0;
    for (const auto& [name, make] : windows()) {
        auto window = make();
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!render(*window, path)) {
            platform::systemLog(QStringLiteral("cannot write %1").arg(path), platform::LogLevel::Error);
            ++failures;
        }
    }
    return failures;
}

} // namespace app::WindowGallery
