// Quitting while the converter joins files: the real program on the test
// desktop, two recordings of its list converted and joined from its
// converter window (found and clicked as a screen reader finds them), the
// join made endless by the converter's stand-in; then the program is told to
// quit. It ends, the join's ffmpeg with it, and no part of the joined file
// stays behind.
//
// The test holds the "input", "sound" and "screen" locks (ShellDesktopFixture.h).

#include "conversion/support/ConversionFixtures.h"
#include "shared/RecordedVideoInfo.h"
#include "support/ScreenReader.h"
#include "support/ShellDesktopFixture.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

namespace {

using namespace shelltest;

bool processGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0; }

class ConverterQuitDesktopTest : public ShellDesktopTest {
protected:
    void SetUp() override
    {
        ShellDesktopTest::SetUp();
        AppSettings::setClientLanguage(QStringLiteral("English"));
        provideVirtualDevice();
        // The converter's buttons are found as a screen reader finds them.
        m_environment.append({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")});
    }

    // Clicks the object of that role and name where it shows, once it shows.
    void clickOn(ScreenReader& reader, const QString& role, const QString& name)
    {
        QRect frame;
        ASSERT_TRUE(waitUntil([&] { return !(frame = reader.frameOf(role, name)).isEmpty(); }, 10000))
            << "no " << role.toStdString() << " \"" << name.toStdString() << "\" shows";
        m_program->clickAt(frame.center());
    }

    // The converter lists the files handed to it one by one, each once it
    // has been probed; its merge and Start take only the rows listed by then.
    void waitForConverterRows(ScreenReader& reader, int rows)
    {
        int listed = 0;
        ASSERT_TRUE(waitUntil([&] { return (listed = reader.listItemCount(QString())) == rows; }, 20000))
            << "the converter lists " << listed << " of " << rows << " files";
    }
};

TEST_F(ConverterQuitDesktopTest, QuittingDuringAJoinEndsTheProgramAndTheJoinWithoutItsFile)
{
    QVariantList listed;
    for (const char* name : {"Screen Capture 1.mp4", "Screen Capture 2.mp4"}) {
        const QString path = fixtures::make(fixtures::Kind::Video, QDir(m_folder).filePath(QLatin1String(name)));
        listed << RecordedVideoInfo::initWithFileName(path, 2)->encodeWithCoder();
    }
    AppSettings::setRecordedFilesList(listed);
    const QString out = fixtures::folder(QStringLiteral("quit join out"));
    AppSettings::setConvertOutputPath(out);
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    fixtures::EndlessJoinConverter converter;
    ShellProgram& program = launch();
    ScreenReader reader(program.pid());

    // Both recordings selected, Convert from the list's menu; in the
    // converter, once both are listed, merge on and Start.
    const QString main = program.mainWindow();
    program.activate(main);
    program.click(main, scaled(kRowX), scaled(kFirstRowY));
    program.keys({QStringLiteral("ctrl+a")});
    const QStringList before = program.visibleWindows();
    const qint64 mark = program.logMark();
    // Play, Show, Remove, Delete, Convert (Properties and Rename are for one recording).
    listCommand(0, 5);
    ASSERT_FALSE(program.waitForNewWindow(before, 10000).isEmpty()) << "no converter window: " << program.logSince(mark).toStdString();
    waitForConverterRows(reader, 2);
    // The merge switch's halves read as check boxes.
    clickOn(reader, QStringLiteral("check box"), text("Comm:OFF"));
    ASSERT_TRUE(waitUntil([&] { return !reader.frameOf(QStringLiteral("check box"), text("Comm:ON")).isEmpty(); }, 5000))
        << "the merge switch stays off";
    clickOn(reader, QStringLiteral("push button"), text("Button:Start"));
    const qint64 join = converter.waitForJoinPid();
    ASSERT_GT(join, 0) << "no join started";
    const QString joined = QDir(out).filePath(QStringLiteral("Screen Capture 1-merge.mp4"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(joined).size() > 0; }, 20000)) << "the join writes nothing";

    // Quit (the signal runs the same orderly shut-down): the program ends
    // without waiting for the join, which goes with its file.
    EXPECT_EQ(quitWithSignal(SIGTERM), 0) << "the program did not end";
    EXPECT_TRUE(waitUntil([&] { return processGone(join); }, 10000)) << "the join's ffmpeg goes on";
    const QStringList files = QDir(out).entryList(QDir::Files);
    EXPECT_EQ(files.join(QLatin1Char('|')).toStdString(), "Screen Capture 1.mp4|Screen Capture 2.mp4");
}

} // namespace
