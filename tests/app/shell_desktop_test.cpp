// The application shell end to end: the real program on the test desktop,
// driven with xdotool through its own windows, menus and hot keys; the
// results checked in the sound server, the stored list and the files.
//
// Each test holds the "input", "sound" and "screen" locks (ShellDesktopFixture.h).

#include "recording/RecordManager.h"
#include "recording/audio/AudioKextManager.h"
#include "shared/RecordedVideoInfo.h"
#include "shared/UserDefaultHelpers.h"
#include "support/ScreenPixels.h"
#include "support/ScreenReader.h"
#include "support/ShellDesktopFixture.h"
#include "support/TestFiles.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <csignal>

namespace {

using namespace shelltest;

// The first `count` frames of a recording's video, a quarter of their size.
QList<QImage> firstFramesQuarterSize(const QString& path, int width, int height, int count)
{
    const int w = width / 4;
    const int h = height / 4;
    const QByteArray raw = mediaprobe::run(QStringLiteral("ffmpeg"),
                                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-frames:v"), QString::number(count), QStringLiteral("-vf"),
                                            QStringLiteral("scale=%1:%2").arg(w).arg(h), QStringLiteral("-f"),
                                            QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                                            QStringLiteral("-")});
    QList<QImage> frames;
    const qsizetype bytes = qsizetype(w) * h * 3;
    for (qsizetype at = 0; at + bytes <= raw.size(); at += bytes)
        frames.append(QImage(reinterpret_cast<const uchar*>(raw.constData() + at), w, h, w * 3, QImage::Format_RGB888)
                          .copy());
    return frames;
}

// How many pixels differ between two pictures of the same size, outside `skipped`.
int differingPixels(const QImage& a, const QImage& b, const QList<QRect>& skipped)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (std::any_of(skipped.begin(), skipped.end(), [&](const QRect& r) { return r.contains(x, y); }))
                continue;
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) >= 48)
                ++differing;
        }
    return differing;
}

// An alert as a screen reader reads it: its heading (what happened, not
// the program's name, which its title bar shows) stands over the detail.
void expectHeadingOverDetail(ScreenReader& reader, const QString& heading, const QString& detail)
{
    QRect headingFrame;
    QRect detailFrame;
    EXPECT_TRUE(waitUntil(
        [&] {
            headingFrame = reader.frameOf(QStringLiteral("label"), heading);
            detailFrame = reader.frameOf(QStringLiteral("label"), detail);
            return !headingFrame.isEmpty() && !detailFrame.isEmpty();
        },
        5000))
        << "heading \"" << heading.toStdString() << "\" over \"" << detail.toStdString() << "\"";
    EXPECT_LE(headingFrame.bottom(), detailFrame.top());
    EXPECT_TRUE(reader.frameOf(QStringLiteral("label"), AppSettings::AppName()).isEmpty())
        << "the program's name as a heading";
}

// How many pixels of the information icon's blue the alert shows beside its
// heading, where its icon stands (the warning icon is grey, the critical red).
int informationBlueBesideHeading(ScreenReader& reader, const QString& heading)
{
    const QRect frame = reader.frameOf(QStringLiteral("label"), heading);
    if (frame.isEmpty())
        return -1;
    // The icon's column: left of the heading by the icon and its spacing, at its top.
    const int reach = frame.height() * 4;
    const QRect beside(frame.left() - reach, frame.top(), reach, reach);
    QPoint origin;
    const QImage picture = testenv::rootPicture(beside.center(), &origin);
    int blue = 0;
    for (int y = beside.top(); y <= beside.bottom(); ++y)
        for (int x = beside.left(); x < frame.left(); ++x) {
            const QPoint at = QPoint(x, y) - origin;
            if (!picture.valid(at))
                continue;
            const QColor c = picture.pixelColor(at);
            blue += std::abs(c.red() - 0x2f) < 40 && std::abs(c.green() - 0x6f) < 40 && std::abs(c.blue() - 0xed) < 40;
        }
    return blue;
}

TEST_F(ShellDesktopTest, FirstLaunchOffersTheVirtualDeviceThenTheRelaunch)
{
    ASSERT_FALSE(sinkNames().contains(kVirtualDevice));
    // The alerts are read as a screen reader reads them.
    m_environment.append({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")});
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    ShellProgram& program = launch();
    ScreenReader reader(program.pid());
    const qint64 mark = 0; // the test's own log, from its beginning
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Record:VirtualSoundNotInstalled"), mark, 12000));
    // Four looks for the device, one second apart, before the offer.
    EXPECT_GE(sinceLaunch.elapsed(), 3500);

    const QString offer = program.waitForDialog(5000);
    ASSERT_FALSE(offer.isEmpty());
    expectHeadingOverDetail(reader, text("Record:VirtualSoundNotInstalledHeading"), text("Record:VirtualSoundNotInstalled"));
    // A problem: the warning icon.
    EXPECT_EQ(informationBlueBesideHeading(reader, text("Record:VirtualSoundNotInstalledHeading")), 0);
    program.activate(offer);
    program.keys({QStringLiteral("Return")}); // "Yes", the default button
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Comm:NeedRelaunch"), mark, 20000));
    EXPECT_TRUE(sinkNames().contains(kVirtualDevice));
    EXPECT_TRUE(sinkNames().contains(kAggregateDevice));

    // "No" to the relaunch: the program runs on.
    const QString relaunch = program.waitForDialog(5000);
    ASSERT_FALSE(relaunch.isEmpty());
    expectHeadingOverDetail(reader, text("Record:VirtualSoundInstalledSuccess"), text("Comm:NeedRelaunch"));
    // News that is no problem: the information icon.
    EXPECT_TRUE(waitUntil([&] { return informationBlueBesideHeading(reader, text("Record:VirtualSoundInstalledSuccess")) > 20; },
                          5000))
        << "blue pixels: " << informationBlueBesideHeading(reader, text("Record:VirtualSoundInstalledSuccess"));
    program.activate(relaunch);
    program.keys({QStringLiteral("Escape")});
    QThread::msleep(500);
    EXPECT_TRUE(program.isRunning());
    EXPECT_EQ(quitWithSignal(), 0);
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));
}

TEST_F(ShellDesktopTest, ALeftoverVirtualDefaultOutputIsResetSilently)
{
    provideVirtualDevice();
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), kVirtualDevice});
    ASSERT_EQ(defaultSink(), kVirtualDevice);
    ShellProgram& program = launch();
    EXPECT_TRUE(waitUntil([] { return defaultSink() == QLatin1String("Speakers"); }, 8000));
    QThread::msleep(1500);
    EXPECT_FALSE(program.logSince(0).contains(QStringLiteral("alert: ")));
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(ShellDesktopTest, FullDisplayRecordingsFromTheWindowAndTheHotKeysEnterTheList)
{
    provideVirtualDevice();
    ShellProgram& program = launch();

    // From the main window's record menu, with its count-down; stopped with the stop hot key.
    qint64 mark = program.logMark();
    openRecordMenuAndChoose(1);
    ASSERT_TRUE(program.waitForRecordingToRun(mark));
    EXPECT_EQ(defaultSink(), kVirtualDevice); // system sound is routed while recording
    QThread::msleep(1500);
    program.keys({QStringLiteral("alt+t")});
    QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(QFileInfo(listed.first().path).fileName(), QStringLiteral("Screen Capture 1.mp4")); // counted from 1
    EXPECT_TRUE(waitUntil([] { return defaultSink() == QLatin1String("Speakers"); }, 5000));
    expectPlayableRecording(listed.first(), 1.5, 5.0);
    // A finished recording opens in the desktop's player.
    EXPECT_TRUE(waitUntil([&] { return !program.openedUrls().isEmpty(); }, 5000));

    // The start hot key repeats the last kind of recording.
    mark = program.logMark();
    QStringList before = program.visibleWindows();
    program.keys({QStringLiteral("alt+s")});
    confirmReadySheet(before);
    ASSERT_TRUE(program.waitForRecordingToRun(mark));
    QThread::msleep(1500);
    program.keys({QStringLiteral("alt+t")});
    listed = waitForRecordings(2);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(QFileInfo(listed.first().path).fileName(), QStringLiteral("Screen Capture 2.mp4")); // newest first
    for (const StoredEntry& entry : listed) {
        expectPlayableRecording(entry, 1.5, 5.0);
        const auto video = mediaprobe::probe(entry.path).streamsOfType(QStringLiteral("video"));
        EXPECT_EQ(video.first().width, 1920);
        EXPECT_EQ(video.first().height, 1080);
    }
    EXPECT_EQ(quitWithSignal(), 0);

    // A relaunch lists both; a file deleted by hand is gone at the next launch.
    mark = logLength();
    launch();
    EXPECT_TRUE(m_program->logSince(mark).contains(QStringLiteral("2 recordings listed; 0 ")));
    EXPECT_EQ(quitWithSignal(), 0);
    ASSERT_TRUE(QFile::remove(listed.last().path));
    mark = logLength();
    launch();
    EXPECT_TRUE(m_program->logSince(mark).contains(QStringLiteral("1 recordings listed; 1 ")));
    EXPECT_EQ(quitWithSignal(), 0);
}

// The start hot key pressed again while the ready-to-record sheet is open
// brings that sheet up: one sheet, one recording.
TEST_F(ShellDesktopTest, AStartHotKeyWhileTheReadySheetIsOpenOpensNoSecondSheet)
{
    provideVirtualDevice();
    AppSettings::setLastRecordType(RecordType::FullScreen);
    AppSettings::setBoolShowCountdonwBeforeRecording(false);
    ShellProgram& program = launch();
    const qint64 mark = program.logMark();
    const QStringList before = program.visibleWindows();
    program.keys({QStringLiteral("alt+s")});
    const QString sheet = program.waitForNewWindow(before, 10000);
    ASSERT_FALSE(sheet.isEmpty()) << "no ready-to-record sheet";
    const QStringList withSheet = program.visibleWindows();
    program.keys({QStringLiteral("alt+s")});
    // The press is taken: a second sheet, or the first one brought up.
    EXPECT_TRUE(waitUntil(
        [&] {
            return program.visibleWindows() != withSheet
                   || program.logSince(mark).contains(QStringLiteral("the ready-to-record sheet is open already"));
        },
        5000));
    QThread::msleep(300); // a second sheet on its way would be mapped by now
    EXPECT_EQ(program.visibleWindows(), withSheet) << "a second sheet";

    confirmReadySheet(before);
    ASSERT_TRUE(program.waitForRecordingToRun(mark));
    program.keys({QStringLiteral("alt+t")});
    ASSERT_EQ(waitForRecordings(1).size(), 1);
    EXPECT_EQ(program.logSince(mark).count(QStringLiteral("Will start record")), 1);
    EXPECT_EQ(quitWithSignal(), 0);
    EXPECT_EQ(storedRecordings().size(), 1);
}

// A full-display recording starts once our windows are off the screen: its
// first frames show the desktop as it is at the end of the recording, with
// no main window, count-down or window manager's minimise of them in it
// (only the recording panel and the tray's blinking icon come meanwhile).
TEST_F(ShellDesktopTest, AFullDisplayRecordingShowsNoneOfOurWindowsInItsFirstFrames)
{
    provideVirtualDevice();
    ShellProgram& program = launch();
    const qint64 mark = program.logMark();
    const QStringList before = program.visibleWindows();
    openRecordMenuAndChoose(1);
    ASSERT_TRUE(program.waitForLog(QStringLiteral("Will start record"), mark, 15000));
    // The recording panel's toolbar, the one window of ours meant to be seen.
    QString toolbar;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QString& window : program.visibleWindows())
                if (!before.contains(window) && run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window})
                                                    == QLatin1String("Recording"))
                    toolbar = window;
            return !toolbar.isEmpty();
        },
        5000));
    const QRect panel = program.windowGeometry(toolbar);
    QThread::msleep(2000);
    program.keys({QStringLiteral("alt+t")});
    const QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1);

    const QList<QImage> frames = firstFramesQuarterSize(listed.first().path, 1920, 1080, 50);
    ASSERT_GE(frames.size(), 40);
    const QList<QRect> skipped = {QRect(panel.topLeft() / 4, panel.size() / 4).adjusted(-3, -3, 3, 3),
                                  QRect(1680 / 4, 0, 240 / 4, 32 / 4)}; // the tray
    for (int i = 0; i < 6; ++i) {
        const int differing = differingPixels(frames.at(i), frames.last(), skipped);
        const QString picture = QDir(testenv::home()).filePath(QStringLiteral("frame%1.png").arg(i));
        EXPECT_LE(differing, 20) << "frame " << i << " shows something of ours: " << picture.toStdString();
        if (differing > 20)
            frames.at(i).save(picture);
    }
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(ShellDesktopTest, RenameDeleteAndRemoveFromTheList)
{
    provideVirtualDevice();
    const QStringList names = {QStringLiteral("Screen Capture 2.mp4"), QStringLiteral("Screen Capture 1.mp4"),
                               QStringLiteral("Screen Capture 0.mp4")};
    QVariantList list;
    for (const QString& name : names) {
        const QString path = QDir(m_folder).filePath(name);
        testfiles::writeFile(path, name.toUtf8());
        list.append(RecordedVideoInfo::initWithFileName(path, 5)->encodeWithCoder());
    }
    const QString taken = QDir(m_folder).filePath(QStringLiteral("taken.mp4"));
    testfiles::writeFile(taken, "someone else's");
    AppSettings::setRecordedFilesList(list);
    // The rename window's field is read as a screen reader reads it.
    m_environment.append({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")});
    ShellProgram& program = launch();
    ScreenReader reader(program.pid());
    const QString first = QDir(m_folder).filePath(names.at(0));

    // Refused names leave the file as it is, each with a message on the
    // rename window, which stays open with the name as typed.
    listCommand(0, 4);
    const QString renameWindow = program.waitForDialog(5000);
    ASSERT_FALSE(renameWindow.isEmpty());
    for (const QString& refused : {QStringLiteral("taken"), QStringLiteral("sub/clip")}) {
        // Another test's window may have taken the focus meanwhile.
        program.activate(renameWindow);
        program.keys({QStringLiteral("ctrl+a")});
        program.type(refused);
        const QStringList before = program.visibleWindows();
        program.keys({QStringLiteral("Return")});
        const QString message = program.waitForNewWindow(before, 5000);
        ASSERT_FALSE(message.isEmpty()) << refused.toStdString();
        EXPECT_TRUE(answerWithReturn(message)) << refused.toStdString();
        EXPECT_TRUE(QFileInfo::exists(first)) << refused.toStdString();
        EXPECT_EQ(testfiles::readFile(taken), "someone else's");
        ASSERT_TRUE(program.visibleWindows().contains(renameWindow)) << "the rename window closed: " << refused.toStdString();
        // The program joins the accessibility bus at its first question.
        QString shown;
        EXPECT_TRUE(waitUntil(
            [&] { return (shown = reader.textOf(QStringLiteral("text"), text("Comm:PlaseInputNewFileName"))) == refused; },
            5000))
            << shown.toStdString() << " in place of " << refused.toStdString();
    }
    // Mended in the same window.
    program.activate(renameWindow);
    program.keys({QStringLiteral("ctrl+a")});
    program.type(QStringLiteral("clip"));
    program.keys({QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(renameWindow); }, 5000));
    const QString clip = QDir(m_folder).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(clip); }, 5000));
    EXPECT_EQ(testfiles::readFile(clip), names.at(0).toUtf8());
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(waitUntil([&] { return storedRecordings().first().path == clip; }, 5000));

    // Delete: "No" keeps everything, "Yes" removes file and row.
    qint64 mark = program.logMark();
    listCommand(1, 6);
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Comm:DeleteFilesNotice"), mark, 5000));
    program.activate(program.waitForDialog(5000));
    program.keys({QStringLiteral("Return")}); // "No", the default
    QThread::msleep(500);
    const QString second = QDir(m_folder).filePath(names.at(1));
    EXPECT_TRUE(QFileInfo::exists(second));
    mark = program.logMark();
    listCommand(1, 6);
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Comm:DeleteFilesNotice"), mark, 5000));
    program.activate(program.waitForDialog(5000));
    program.keys({QStringLiteral("Tab"), QStringLiteral("space")}); // "Yes"
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(second); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return storedRecordings().size() == 2; }, 5000));

    // Remove: the row goes, the file stays.
    mark = program.logMark();
    listCommand(1, 5);
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Comm:RemoveFilesStay"), mark, 5000));
    program.activate(program.waitForDialog(5000));
    program.keys({QStringLiteral("Tab"), QStringLiteral("space")});
    EXPECT_TRUE(waitUntil([&] { return storedRecordings().size() == 1; }, 5000));
    EXPECT_TRUE(QFileInfo::exists(QDir(m_folder).filePath(names.at(2))));
    EXPECT_EQ(storedRecordings().first().path, clip);
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(ShellDesktopTest, AWebcamRecordingFromTheWebcamWindowEntersTheList)
{
    provideVirtualDevice();
    m_environment.append({QStringLiteral("REELWRIGHT_SYNTHETIC_CAMERA"), QStringLiteral("1")});
    ShellProgram& program = launch();
    const QString webcam = openWebcamWindow();
    ASSERT_FALSE(webcam.isEmpty()) << "no webcam window";
    const QSize size = program.windowSize(webcam);
    const int buttonsY = size.height() - 32;

    qint64 mark = program.logMark();
    const QStringList before = program.visibleWindows();
    program.click(webcam, size.width() / 2 - 114, buttonsY); // Start
    confirmReadySheet(before);
    ASSERT_TRUE(program.waitForRecordingToRun(mark));
    QThread::msleep(2000);
    program.click(webcam, size.width() / 2 + 114, buttonsY); // Stop
    const QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(QFileInfo(listed.first().path).fileName(), QStringLiteral("Camera Capture 1.mp4"));
    expectPlayableRecording(listed.first(), 2.0, 5.0);
    EXPECT_EQ(quitWithSignal(), 0);
}

// The stop hot key during the webcam window's count-down closes the window:
// the count-down ends with it, nothing is recorded, and the program goes on.
TEST_F(ShellDesktopTest, TheStopHotKeyDuringTheWebcamCountDownClosesTheWindowAndRecordsNothing)
{
    provideVirtualDevice();
    m_environment.append({QStringLiteral("REELWRIGHT_SYNTHETIC_CAMERA"), QStringLiteral("1")});
    // Freed memory is overwritten at once (no thread cache keeps it as it
    // was), so that a window used after its end fails where it is used.
    m_environment.append({QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0:glibc.malloc.perturb=165")});
    ShellProgram& program = launch();
    const QString webcam = openWebcamWindow();
    ASSERT_FALSE(webcam.isEmpty()) << "no webcam window";
    const QSize size = program.windowSize(webcam);

    qint64 mark = program.logMark();
    const QStringList before = program.visibleWindows();
    program.click(webcam, size.width() / 2 - 114, size.height() - 32); // Start
    confirmReadySheet(before);
    // The count-down follows the sheet at once.
    const QString countDown = program.waitForNewWindow(before, 5000);
    ASSERT_FALSE(countDown.isEmpty()) << "no count-down";
    program.keys({QStringLiteral("alt+t")});
    EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(webcam); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(countDown); }, 5000));
    // Longer than the rest of the count-down: no recording follows it.
    QThread::msleep(4500);
    EXPECT_FALSE(program.mainWindow().isEmpty()) << "the program ended";
    EXPECT_FALSE(program.logSince(mark).contains(QStringLiteral("Will start record"))) << program.logSince(mark).toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("Camera Capture 1.mp4"))));
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(ShellDesktopTest, TheCountDownCardIsOpaque)
{
    provideVirtualDevice();
    ShellProgram& program = launch();
    const QString main = program.mainWindow();
    const qint64 mark = program.logMark();
    openRecordMenuAndChoose(1);
    // The card: 320 x 380, over the main window.
    QString card;
    waitUntil(
        [&] {
            for (const QString& window : program.visibleWindows())
                if (window != main && program.windowSize(window) == QSize(320, 380))
                    card = window;
            return !card.isEmpty();
        },
        5000);
    ASSERT_FALSE(card.isEmpty()) << "no count-down";
    QThread::msleep(300); // mapped and painted
    // Its body beside the dial, where the card draws nothing but itself:
    // the slate's own colour, nothing of the window behind mixed in.
    const QPoint body = program.windowGeometry(card).topLeft() + QPoint(12, 200);
    QScreen* screen = QGuiApplication::screenAt(body);
    ASSERT_NE(screen, nullptr);
    const QColor seen = screen->grabWindow(0).toImage().pixelColor(body - screen->geometry().topLeft());
    EXPECT_LE(std::abs(seen.red() - 0x1f) + std::abs(seen.green() - 0x23) + std::abs(seen.blue() - 0x29), 6)
        << seen.name().toStdString();
    ASSERT_TRUE(program.waitForRecordingToRun(mark));
    program.keys({QStringLiteral("alt+t")});
    EXPECT_EQ(waitForRecordings(1).size(), 1);
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(ShellDesktopTest, AQualityStoredInAnotherLanguageKeepsItsMeaning)
{
    provideVirtualDevice();
    AppSettings::setBoolShowCountdonwBeforeRecording(false);
    // Chosen while the program spoke German; it speaks English now.
    AppSettings::setQualityName(QStringLiteral("Mittel"));
    ShellProgram& program = launch();
    const qint64 mark = program.logMark();
    openRecordMenuAndChoose(1);
    ASSERT_TRUE(program.waitForLog(QStringLiteral("Will start record"), mark, 15000));
    EXPECT_TRUE(program.waitForLog(QStringLiteral("VideoQuality : AVCaptureSessionPresetMedium"), mark, 5000))
        << program.logSince(mark).toStdString();
    ASSERT_TRUE(program.waitForRecordingToRun(mark));
    program.keys({QStringLiteral("alt+t")});
    EXPECT_EQ(waitForRecordings(1).size(), 1);
    EXPECT_EQ(AppSettings::qualityName(), QStringLiteral("Mittel")) << "stored as it was";
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(ShellDesktopTest, QuitAndSignalsLeaveTheOutputAndTheRecordingInOrder)
{
    provideVirtualDevice();
    // Idle: a signal quits in order.
    launch();
    EXPECT_EQ(quitWithSignal(SIGTERM), 0);
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));

    // Recording: SIGTERM stops it, the file is finished and listed first.
    // It holds no more than the time from the click that starts it to the
    // program's end (which a busy machine makes longer).
    ShellProgram* program = &launch();
    qint64 mark = program->logMark();
    QElapsedTimer running;
    running.start();
    openRecordMenuAndChoose(1);
    ASSERT_TRUE(program->waitForRecordingToRun(mark));
    QThread::msleep(1000);
    EXPECT_EQ(defaultSink(), kVirtualDevice);
    EXPECT_EQ(quitWithSignal(SIGTERM), 0);
    double ranFor = running.elapsed() / 1000.0;
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));
    QList<StoredEntry> listed = waitForRecordings(1, 1000);
    ASSERT_EQ(listed.size(), 1);
    expectPlayableRecording(listed.first(), 1.0, ranFor);

    // Recording: Quit from the tray item's menu does the same.
    program = &launch();
    mark = program->logMark();
    running.start();
    openRecordMenuAndChoose(1);
    ASSERT_TRUE(program->waitForRecordingToRun(mark));
    QThread::msleep(1000);
    QString tray;
    for (const QString& window : program->visibleWindows())
        if (program->windowSize(window) == QSize(22, 22))
            tray = window;
    ASSERT_FALSE(tray.isEmpty());
    program->click(tray, 11, 11);
    program->keys({QStringLiteral("Up"), QStringLiteral("Return")}); // Quit, the last item
    EXPECT_EQ(program->waitForExit(60000), 0);
    ranFor = running.elapsed() / 1000.0;
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));
    listed = waitForRecordings(2, 1000);
    ASSERT_EQ(listed.size(), 2);
    expectPlayableRecording(listed.first(), 1.0, ranFor);
}

TEST_F(ShellDesktopTest, ASecondLaunchBringsTheFirstOneBackAndEnds)
{
    provideVirtualDevice();
    ShellProgram& first = launch();
    const QString main = first.mainWindow();
    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), main});
    ASSERT_TRUE(waitUntil([&] { return first.mainWindow().isEmpty(); }, 5000));

    ShellProgram second;
    ASSERT_TRUE(second.start());
    EXPECT_EQ(second.waitForExit(10000), 0);
    EXPECT_TRUE(waitUntil([&] { return first.mainWindow() == main; }, 5000));
    EXPECT_TRUE(first.isRunning());

    // Quit from the tray item while idle; SIGHUP quits in order too (in a new launch).
    QString tray;
    for (const QString& window : first.visibleWindows())
        if (first.windowSize(window) == QSize(22, 22))
            tray = window;
    ASSERT_FALSE(tray.isEmpty());
    first.click(tray, 11, 11);
    first.keys({QStringLiteral("Up"), QStringLiteral("Return")});
    EXPECT_EQ(first.waitForExit(20000), 0);
    launch();
    EXPECT_EQ(quitWithSignal(SIGHUP), 0);
    EXPECT_EQ(defaultSink(), QStringLiteral("Speakers"));
}

// Whatever brings the window to the front again (the launch's own second
// showing a moment after it, a later launch) leaves the keyboard with an
// alert open on it, and the user's Return answers the alert.
TEST_F(ShellDesktopTest, AnAlertOpenOnTheWindowKeepsTheKeyboardWhenTheWindowComesToTheFrontAgain)
{
    provideVirtualDevice();
    // The start hot key repeats a webcam recording: the desktop has no camera, so an alert says so.
    AppSettings::setLastRecordType(RecordType::Camera);
    struct Case {
        const char* name;
        bool laterLaunch;
    };
    for (const Case c : {Case{"the launch's second showing", false}, Case{"a later launch", true}}) {
        SCOPED_TRACE(c.name);
        const qint64 mark = logLength();
        ShellProgram& program = launch();
        // The alert opens before the window's second showing, which comes
        // about two seconds after the launch.
        program.keys({QStringLiteral("alt+s")});
        ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Comm:NoCameraFoundHint"), mark, 10000));
        const QString alert = program.waitForDialog(5000);
        ASSERT_FALSE(alert.isEmpty());
        ASSERT_TRUE(program.waitForLog(QStringLiteral("the main window's second showing after launch is over"), mark, 10000));
        if (c.laterLaunch) {
            // The alert has the keyboard when the later launch comes, whatever took it before.
            program.activate(alert);
            ASSERT_TRUE(waitUntil([&] { return program.focusedWindow() == alert; }, 5000));
            const qint64 raised = logLength();
            ShellProgram later;
            ASSERT_TRUE(later.start());
            EXPECT_EQ(later.waitForExit(10000), 0);
            ASSERT_TRUE(program.waitForLog(QStringLiteral("a later launch brought the window to the front"), raised, 10000));
        }
        EXPECT_TRUE(waitUntil([&] { return program.focusedWindow() == alert; }, 5000))
            << "the keyboard is with " << program.focusedWindow().toStdString() << ", not with the alert "
            << alert.toStdString() << " (the main window is " << program.mainWindow().toStdString() << ")";
        program.keys({QStringLiteral("Return")});
        EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(alert); }, 5000)) << "Return left the alert open";
        EXPECT_EQ(quitWithSignal(), 0);
    }
}

// A full-display recording killed part-way (SIGKILL: no handler runs) is
// finished at the next launch: listed with its real length, playable to its
// end, the microphone track merged in (system sound + microphone), the user
// told once; the launch after that says nothing.
TEST_F(ShellDesktopTest, ARecordingKilledPartWayIsRecoveredAtTheNextLaunch)
{
    provideVirtualDevice();
    const QString told = text("Record:RecordingsRecoveredDetail").section(QStringLiteral("[#NewLine#]"), 0, 0);
    // Waits for the end of the launch's recovery; what it said since `mark`.
    auto recoveryLog = [&](qint64 mark) {
        EXPECT_TRUE(m_program->waitForLog(QStringLiteral("recovery at launch done"), mark, 60000));
        QThread::msleep(300);
        return m_program->logSince(mark);
    };
    struct Case {
        qint64 source;
        bool microphone;
    };
    for (const Case c : {Case{1, false}, Case{3, true}}) {
        SCOPED_TRACE(c.source);
        AppSettings::setSelectedAudioDevice(c.source);
        if (c.microphone) {
            // Both sound sources need the aggregate device the program made at an earlier run.
            ASSERT_TRUE(AudioKextManager::activateSVAD());
            const auto record = AudioKextManager::createAggregateDevice();
            ASSERT_TRUE(record.has_value());
            ZTUserDefaultSetValue_Object(QVariant(*record), QStringLiteral("OldAggregateSubDeivceUIDs"));
        }
        qint64 mark = logLength();
        ShellProgram& program = launch();
        // Nothing left from before: nothing said.
        EXPECT_FALSE(recoveryLog(mark).contains(told));

        mark = program.logMark();
        openRecordMenuAndChoose(1);
        ASSERT_TRUE(program.waitForRecordingToRun(mark));
        QThread::msleep(4000);
        program.signalAndWait(SIGKILL, 10000);
        ASSERT_FALSE(program.isRunning());
        // The recording's file, which the list does not hold yet (it is
        // listed when its finish begins).
        QStringList listedPaths;
        for (const StoredEntry& entry : storedRecordings())
            listedPaths << entry.path;
        QString path;
        for (const QFileInfo& file : QDir(m_folder).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files))
            if (!listedPaths.contains(file.filePath()))
                path = file.filePath();
        ASSERT_FALSE(path.isEmpty());
        // The microphone is mixed into the recording while it records; a
        // track of its own beside it holds only what the mix could not take
        // (here: silence), which the recovery merges and removes.
        const QString track = QFileInfo(path).dir().filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".m4a"));
        EXPECT_EQ(QFileInfo::exists(track), c.microphone);
        const int listedBefore = int(listedPaths.size());

        mark = logLength();
        launch();
        const QString said = recoveryLog(mark);
        EXPECT_TRUE(said.contains(QStringLiteral("alert: ") + told)) << said.toStdString();
        EXPECT_TRUE(said.contains(QFileInfo(path).fileName())) << said.toStdString();
        EXPECT_EQ(said.count(QStringLiteral("alert: ") + told), 1);
        EXPECT_FALSE(QFileInfo::exists(track));
        // Listed once, with the file's length.
        const QList<StoredEntry> stored = storedRecordings();
        EXPECT_EQ(stored.size(), listedBefore + 1);
        EXPECT_EQ(stored.first().path, path);
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const StoredEntry& e) { return e.path == path; });
        ASSERT_NE(found, stored.end());
        expectPlayableRecording(*found, 3.0, 6.5);
        const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
        const QTime shown = QTime::fromString(found->duration, QStringLiteral("HH:mm:ss"));
        EXPECT_GE(shown.msecsSinceStartOfDay() / 1000.0, probe.duration - 1.0);
        EXPECT_EQ(mediaprobe::topLevelBoxes(path).count(QStringLiteral("moov")), 1);
        EXPECT_EQ(mediaprobe::decodeErrors(path).toStdString(), "");
        ASSERT_EQ(probe.streamsOfType(QStringLiteral("audio")).size(), 1);
        if (c.microphone) {
            // The microphone's sine is in the recovered recording's sound.
            const auto samples = mediaprobe::decodeAudio(path, 48000, 2);
            EXPECT_GT(mediaprobe::toneAmplitude(samples.data, samples.channels, 0, 48000, 1000.0), 0.05);
        }
        EXPECT_EQ(quitWithSignal(), 0);
    }
    // The launch after the last recovery says nothing either.
    const qint64 mark = logLength();
    launch();
    EXPECT_FALSE(recoveryLog(mark).contains(told));
    EXPECT_EQ(quitWithSignal(), 0);
}

} // namespace
