// Scheduled recording through the real program on the test desktop: the
// schedule editor opened from the main window and filled in with xdotool,
// its area chosen on the region overlay over the first display, and a
// full-display task starting 3 seconds after it was made, 4 seconds long and
// repeated twice, which records "T.mp4" and "T(1).mp4" into the list; and a
// task that comes due while the ready-to-record sheet is open, which waits
// for it as for a recording.

#include "support/ShellDesktopFixture.h"

#include "schedule/ScheduleTaskList.h"
#include "schedule/ScheduleWindowController.h"
#include "shared/ToolString.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {

using namespace shelltest;

// Where the main window's schedule button sits (client coordinates of its 940 x 580 layout).
constexpr QPoint kScheduleButton(846, 517);

// Where the editor's controls sit (client coordinates of its 820 x 700 layout).
constexpr QPoint kTaskName(450, 55);
constexpr QPoint kStartTime(200, 145);
constexpr QPoint kStopAfterLength(47, 207);
constexpr QPoint kLengthSeconds(290, 207);
constexpr QPoint kRepeat(47, 237);
constexpr QPoint kRepeatByCount(145, 266);
constexpr QPoint kRepeatCount(285, 266);
constexpr QPoint kRecordFullDisplay(510, 115);
constexpr QPoint kRecordArea(510, 143);
constexpr QPoint kSelectArea(566, 172);
constexpr QPoint kCreate(747, 312);

void xdotool(const QStringList& arguments)
{
    run(QStringLiteral("xdotool"), arguments);
}

QStringList moveTo(const QPoint& pixel)
{
    return {QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y())};
}

class ScheduleRecordingDesktop : public ShellDesktopTest {
protected:
    void click(const QPoint& at) { m_program->click(m_editor, at.x(), at.y()); }

    // Replaces the text of a field of the editor.
    void typeInto(const QPoint& field, const QString& text)
    {
        click(field);
        m_program->keys({QStringLiteral("ctrl+a")});
        m_program->type(text);
    }

    // Types a date and time into a picker (in the editor's form, say
    // "MM/dd/yyyy HH:mm:ss") section by section from the last one, as the
    // picker takes typing: from the end of the text to the end of the
    // section, its digits deleted, the new ones typed. The picker needs a
    // moment after each section it takes whole.
    void typeDateTime(const QPoint& picker, const QDateTime& when)
    {
        click(picker);
        const QString pattern = ScheduleWindowController::dateTimePattern();
        struct Section {
            QString digits;
            qsizetype width;
            qsizetype after; // characters after it
        };
        QList<Section> sections;
        for (qsizetype i = 0; i < pattern.size();) {
            qsizetype run = 1;
            while (pattern.at(i).isLetter() && i + run < pattern.size() && pattern.at(i + run) == pattern.at(i))
                ++run;
            if (pattern.at(i).isLetter())
                sections.prepend({when.toString(pattern.mid(i, run)), run, pattern.size() - i - run});
            i += run;
        }
        for (const Section& section : sections) {
            QStringList steps{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("End")};
            for (qsizetype left = 0; left < section.after; ++left)
                steps << QStringLiteral("Left");
            for (qsizetype d = 0; d < section.width; ++d)
                steps << QStringLiteral("BackSpace");
            steps << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("10") << section.digits;
            xdotool(steps);
            QThread::msleep(250);
        }
    }

    void openEditor()
    {
        const QString main = m_program->mainWindow();
        ASSERT_FALSE(main.isEmpty());
        const QStringList before = m_program->visibleWindows();
        m_program->activate(main);
        m_program->click(main, kScheduleButton.x(), kScheduleButton.y());
        m_editor = m_program->waitForNewWindow(before, 5000);
        ASSERT_FALSE(m_editor.isEmpty()) << "the schedule editor did not open";
        m_program->activate(m_editor);
    }

    QString m_editor;
};

TEST_F(ScheduleRecordingDesktop, AnAreaFromTheOverlayThenARepeatedFullDisplayTaskRecordsTwoFiles)
{
    provideVirtualDevice();
    ShellProgram& program = launch();
    openEditor();
    ASSERT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), m_editor}),
              text("Schedule:CreateScheduleTask"));

    // The area is chosen on the overlay over the first display: a drag of
    // 641 by 361 pixels from (300, 200), made even with its top edge kept, and OK.
    click(kRecordArea);
    const QStringList before = program.visibleWindows();
    click(kSelectArea);
    const QRect first(0, 0, 1920, 1080);
    QString overlay;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& window : program.visibleWindows())
                if (program.windowGeometry(window) == first && !before.contains(window))
                    overlay = window;
            return !overlay.isEmpty();
        },
        5000))
        << "no overlay";
    QThread::msleep(400);
    const QPoint from(300, 200);
    const QPoint to = from + QPoint(641, 361);
    xdotool(moveTo(from) << QStringLiteral("mousedown") << QStringLiteral("1") << moveTo((from + to) / 2)
                         << QStringLiteral("sleep") << QStringLiteral("0.05") << moveTo(to) << QStringLiteral("sleep")
                         << QStringLiteral("0.05") << QStringLiteral("mouseup") << QStringLiteral("1"));
    QThread::msleep(400);
    const QRect chosen(from, QSize(642, 362));
    // The size panel's OK: under the selection's right end.
    xdotool(moveTo(QPoint(chosen.right() + 1 - 11 - 14, chosen.bottom() + 1 + 5 + 25)) << QStringLiteral("click")
                                                                                       << QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(overlay); }, 5000)) << "OK did not arrive";
    EXPECT_TRUE(waitUntil([&] { return AppSettings::getScheduleTaskLastSelectedRegion() == QRectF(300, 518, 642, 362); },
                          5000))
        << "the editor did not keep the area";
    ASSERT_TRUE(waitUntil([&] { return program.visibleWindows().contains(m_editor); }, 5000))
        << "the editor did not come back";
    program.activate(m_editor);

    // "T": the whole display, 4 seconds, twice; its start typed last, so
    // that it is made about 3 seconds ahead.
    click(kRecordFullDisplay);
    typeInto(kTaskName, QStringLiteral("T"));
    click(kStopAfterLength);
    typeInto(kLengthSeconds, QStringLiteral("4"));
    click(kRepeat);
    click(kRepeatByCount);
    typeInto(kRepeatCount, QStringLiteral("2"));
    QElapsedTimer typing;
    typing.start();
    const QDateTime start = QDateTime::currentDateTime().addSecs(7);
    typeDateTime(kStartTime, start);
    const qint64 mark = program.logMark();
    click(kCreate);
    const qint64 aheadMs = QDateTime::currentDateTime().msecsTo(start);
    ASSERT_TRUE(program.waitForLog(QStringLiteral("create task success"), mark, 5000)) << program.logSince(mark).toStdString();
    EXPECT_GT(aheadMs, 1500) << "the task was made too late to start ahead; typing took " << typing.elapsed() << " ms";
    EXPECT_TRUE(program.logSince(mark).contains(ToolString::stringFromDateWithLocalization(start)))
        << "the start was not typed as meant";

    // Both recordings, one after the other, into the list.
    const QList<StoredEntry> listed = waitForRecordings(2, 40000);
    ASSERT_EQ(listed.size(), 2) << program.logSince(mark).toStdString();
    EXPECT_EQ(QFileInfo(listed.at(1).path).fileName(), QStringLiteral("T.mp4"));
    EXPECT_EQ(QFileInfo(listed.at(0).path).fileName(), QStringLiteral("T(1).mp4")); // newest first
    for (const StoredEntry& entry : listed) {
        expectPlayableRecording(entry, 3.0, 6.0);
        const auto video = mediaprobe::probe(entry.path).streamsOfType(QStringLiteral("video"));
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(QSize(video.first().width, video.first().height), first.size()) << "the whole first display";
    }
    EXPECT_TRUE(program.logSince(mark).contains(QStringLiteral("Start schedule task")));
    // The one-off task is over: out of the stored list; the window is back.
    EXPECT_TRUE(waitUntil([] { return AppSettings::getScheduleTasks().isEmpty(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !program.mainWindow().isEmpty(); }, 5000));
    EXPECT_TRUE(program.openedUrls().isEmpty()) << "a scheduled recording is not opened";
    EXPECT_EQ(quitWithSignal(), 0);
}

// The editor comes up over the main window, wherever the window manager
// would put a new window.
TEST_F(ScheduleRecordingDesktop, TheEditorOpensCentredOnTheMainWindow)
{
    ShellProgram& program = launch();
    const QString main = program.mainWindow();
    ASSERT_FALSE(main.isEmpty());
    // The main window away from the display's middle, as a user may have put it.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), main,
                                    QString::number(scaled(700)), QString::number(scaled(300))});
    QThread::msleep(300);
    openEditor();
    QThread::msleep(500); // placed and mapped
    const QRect mainFrame = program.windowGeometry(main);
    const QRect editor = program.windowGeometry(m_editor);
    const QPoint offset = editor.center() - mainFrame.center();
    EXPECT_LE(std::abs(offset.x()), scaled(20)) << offset.x() << "," << offset.y();
    EXPECT_LE(std::abs(offset.y()), scaled(40)) << offset.x() << "," << offset.y();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(editor))
        << editor.x() << "," << editor.y() << " " << editor.width() << "x" << editor.height();
    EXPECT_EQ(quitWithSignal(), 0);
}

// The ready-to-record sheet is the start of the user's own recording: a
// task that comes due while it is open waits, as during a recording, and
// starts once the sheet has gone.
TEST_F(ScheduleRecordingDesktop, ATaskDueWhileTheReadySheetIsOpenWaitsForIt)
{
    provideVirtualDevice();
    auto task = std::make_shared<ScheduleTask>();
    task->setTaskName(QStringLiteral("Standup"));
    task->setStartAtTime(QDateTime::currentDateTime().addSecs(12));
    task->setStopAtTime(task->StartAtTime().addSecs(3));
    task->setDuration(3);
    ScheduleTaskList::shared().addTask(task);
    ScheduleTaskList::shared().SaveTask();
    ShellProgram& program = launch();
    const qint64 mark = program.logMark();

    // Full screen from the record menu, up to its ready-to-record sheet.
    const QString popover = clickForPopup(kRecordButtonX, kRecordButtonY, 1);
    ASSERT_FALSE(popover.isEmpty());
    const QStringList before = program.visibleWindows();
    program.click(popover, program.windowSize(popover).width() / 2, scaled(kFirstMenuRowY + kMenuRowHeight));
    const QString sheet = program.waitForNewWindow(before, 10000);
    ASSERT_FALSE(sheet.isEmpty()) << "no ready-to-record sheet";
    ASSERT_FALSE(program.logSince(mark).contains(QStringLiteral("Start schedule task"))) << "the task came too early";

    // The task comes due; a few passes of the runner later nothing records.
    ASSERT_TRUE(program.waitForLog(QStringLiteral("Start schedule task"), mark, 20000));
    QThread::msleep(3000);
    EXPECT_FALSE(program.logSince(mark).contains(QStringLiteral("Will start record")))
        << "the task started under the sheet";
    EXPECT_TRUE(program.visibleWindows().contains(sheet));

    // The user goes back from the sheet: the task records.
    program.activate(sheet);
    program.keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(sheet); }, 5000));
    const QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1) << program.logSince(mark).toStdString();
    EXPECT_EQ(QFileInfo(listed.first().path).fileName(), QStringLiteral("Standup.mp4"));
    expectPlayableRecording(listed.first(), 2.0, 5.0);
    EXPECT_EQ(program.logSince(mark).count(QStringLiteral("Will start record")), 1);
    EXPECT_EQ(quitWithSignal(), 0);
}

} // namespace
