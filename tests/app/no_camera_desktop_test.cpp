// The real program on the test desktop, which has no camera: each way of
// asking for the webcam says so in a short message (seen in the program's
// log) instead of doing nothing: the record menu's Webcam row (greyed, with
// its reason as tool tip), the start hot key repeating a webcam recording,
// and the schedule editor's webcam choice.
//
// Holds the locks of ShellDesktopTest.

#include "recording/RecordManager.h"
#include "support/ShellDesktopFixture.h"

namespace {

using namespace shelltest;

// The main window's schedule button and, in the editor, its "Record area"
// choice (client coordinates), as in the scheduled-recording test.
constexpr QPoint kScheduleButton(846, 517);
constexpr QPoint kRecordArea(510, 143);

class NoCameraShell : public ShellDesktopTest {
protected:
    void SetUp() override
    {
        ShellDesktopTest::SetUp();
        provideVirtualDevice();
    }

    // The message, answered with its OK; no webcam window came.
    void expectNoCameraMessage(qint64 mark, const char* how)
    {
        ASSERT_TRUE(m_program->waitForLog(QStringLiteral("alert: ") + text("Comm:NoCameraFoundHint"), mark, 10000))
            << how;
        const QString alert = m_program->waitForDialog(5000);
        ASSERT_FALSE(alert.isEmpty()) << how;
        m_program->activate(alert);
        m_program->keys({QStringLiteral("Return")});
        EXPECT_TRUE(waitUntil([&] { return !m_program->visibleWindows().contains(alert); }, 5000)) << how;
        EXPECT_TRUE(m_program->windowNamed(text("Comm:WebCamera")).isEmpty()) << how;
    }
};

} // namespace

TEST_F(NoCameraShell, EveryWayOfAskingForTheWebcamSaysNoCameraWasFound)
{
    AppSettings::setLastRecordType(RecordType::Camera);
    ShellProgram& program = launch();

    qint64 mark = program.logMark();
    openRecordMenuAndChoose(2);
    expectNoCameraMessage(mark, "the record menu");

    mark = program.logMark();
    program.keys({QStringLiteral("alt+s")}); // repeats the last kind: the webcam
    expectNoCameraMessage(mark, "the start hot key");

    // The schedule editor: the area, then one choice down, the webcam.
    const QString main = program.mainWindow();
    const QStringList before = program.visibleWindows();
    program.activate(main);
    program.click(main, kScheduleButton.x(), kScheduleButton.y());
    const QString editor = program.waitForNewWindow(before, 5000);
    ASSERT_FALSE(editor.isEmpty()) << "the schedule editor did not open";
    program.activate(editor);
    program.click(editor, kRecordArea.x(), kRecordArea.y());
    mark = program.logMark();
    program.keys({QStringLiteral("Down")});
    expectNoCameraMessage(mark, "the schedule editor");
    EXPECT_EQ(quitWithSignal(), 0);
}
