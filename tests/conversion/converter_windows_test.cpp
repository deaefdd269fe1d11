// The converter window, its rows, the format sheet and the log viewer,
// offscreen, on fixtures made with ffmpeg.

#include "conversion/ConversionTexts.h"
#include "conversion/ConvertFormat.h"
#include "conversion/ConvertProfile.h"
#include "conversion/VideoConverter.h"
#include "conversion/ConverterViews.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/LogWindow.h"
#include "conversion/support/ConversionFixtures.h"
#include "platform/BundleInfo.h"
#include "shared/AppSettings.h"
#include "shared/controls/AlertSheet.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <cstdlib>

namespace {

// Keeps the event loop turning until the predicate holds, so that loads, conversions and alerts
// can make progress while a test waits. A predicate that is already true returns at once without
// handling an event. False means the time ran out, so callers assert on the result or test the
// state again afterwards.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The limit is looked at only after the predicate has failed, so a condition that comes
        // true during the last round still counts as met.
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short sleep leaves the processor to the work being waited for instead of polling in
        // a tight loop.
        QThread::msleep(5);
    }
    return true;
}

// The texts a row's labels show, in order.
QStringList texts(QWidget* row)
{
    QStringList found;
    // The search goes through all nested children, and empty labels are left out. An index into
    // the result therefore counts visible wording, not labels.
    for (QLabel* label : row->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            found << label->text();
    return found;
}

// The first text of each row of a list.
QStringList texts(QListWidget* list)
{
    QStringList found;
    // Items without a widget are skipped, so positions in the result match list rows only when
    // each item has one. A row without any text gives an empty string through value(0).
    for (int i = 0; i < list->count(); ++i)
        if (QWidget* row = list->itemWidget(list->item(i)))
            found << texts(row).value(0);
    return found;
}

// Finds the alerts that exist as descendants of the window, whether or not they are visible.
// Sheets can appear some time after the action that caused them, so tests usually wait for this
// list to fill. The pointers stay owned by the window's object tree.
QList<AlertSheet*> openSheets(QWidget* window)
{
    return window->findChildren<AlertSheet*>();
}

// Gives window tests a common starting point: no remembered format or preset, and a known output
// folder. Tests that need a certain preset store it afterwards with storedPreset, before they
// build their window.
class ConverterWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings::setConvertLastProfileName(QString());
        AppSettings::setConvertLastPreset(QVariant());
        AppSettings::setConvertOutputPath(fixtures::folder(QStringLiteral("window-out")));
    }
};

// Follows one batch of three paths through loading: two become rows, and the middle one ends in an
// alert naming its path. The same window then takes a drop, so the row count goes from 2 to 3.
TEST_F(ConverterWindowTest, AddingProbesEachFileAndRefusesUnreadableOnes)
{
    const QString folder = fixtures::folder(QStringLiteral("window-in"));
    const QString bad = QDir(folder).filePath(QStringLiteral("broken.mp4"));
    // Plain text under a video extension, so the name alone gives no reason to refuse it; the
    // refusal has to come from looking at the contents.
    testfiles::writeFile(bad, "not media");
    ConverterWindowController window;
    // The window is never shown in this test, so isVisible() would be false for every part.
    // isVisibleTo() tells whether the part would be seen once the window is shown.
    EXPECT_TRUE(window.dropArea()->isVisibleTo(&window));
    EXPECT_FALSE(window.startButton()->isEnabled());
    // With nothing stored, the first "Same" preset of MP4 is shown and stored.
    EXPECT_EQ(window.formatButton()->text(), QStringLiteral("to MP4 - Same as source (H.264, aac)"));
    EXPECT_EQ(AppSettings::convertLastProfileName(), QStringLiteral("MP4"));

    window.Add({fixtures::shared(fixtures::Kind::Video), bad, fixtures::shared(fixtures::Kind::TwoAudio)});
    // Add returns before the files have been looked at; rows may be counted only after loading has
    // ended.
    EXPECT_TRUE(window.isLoading());
    ASSERT_TRUE(spinUntil([&] { return !window.isLoading(); }));
    ASSERT_EQ(window.rows().size(), 2);
    EXPECT_FALSE(window.dropArea()->isVisibleTo(&window));
    // The alert is waited for separately, since the end of loading does not promise that it is
    // already up.
    ASSERT_TRUE(spinUntil([&] { return !openSheets(&window).isEmpty(); }));
    const QList<AlertSheet*> sheets = openSheets(&window);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets[0]->informativeText().contains(bad));

    VideoItem* two = window.rows()[1];
    // Two sound tracks give three entries, because entry 0 stands for no sound. Entry 1, the first
    // real track, is chosen at the start; the calls below go to 0 and back to 2 and watch
    // audioEnabled follow.
    EXPECT_EQ(two->audioTracks()->count(), 3);
    EXPECT_EQ(two->audioTracks()->currentIndex(), 1);
    EXPECT_TRUE(two->item()->getConvertSettings().audioEnabled);
    two->onSelectedAudioTrackChanged(0);
    EXPECT_FALSE(two->item()->getConvertSettings().audioEnabled);
    two->onSelectedAudioTrackChanged(2);
    EXPECT_TRUE(two->item()->getConvertSettings().audioEnabled);
    // The first 15 characters are the container (5 with its comma and space), the length (8) and
    // another comma and space (2). What follows is left out of the comparison.
    EXPECT_EQ(two->informationLabel()->text().left(15), QStringLiteral("MKV, 00:00:02, "));
    EXPECT_FALSE(two->thumbnailImage().isNull());
    EXPECT_EQ(two->item()->log().first(), ConvertItem::kLogBanner);
    EXPECT_GT(two->item()->log().size(), 1) << "the media information follows the banner";

    // Drops keep files with an accepted extension, whatever its case.
    const QString upper = QDir(folder).filePath(QStringLiteral("CLIP.MOV"));
    QFile::copy(fixtures::shared(fixtures::Kind::SmallVideo), upper);
    window.acceptFilenameDrag({upper, QDir(folder).filePath(QStringLiteral("notes.txt"))});
    ASSERT_TRUE(spinUntil([&] { return !window.isLoading(); }));
    EXPECT_EQ(window.rows().size(), 3);
}

// Walks three rows through merge marks, conversion states, title edits, the log and removal. The
// third row has sound only, which also covers the row without a picture.
TEST_F(ConverterWindowTest, RowsShowStatusMergeMarksAndTitles)
{
    ConverterWindowController window;
    window.Add({fixtures::shared(fixtures::Kind::Video), fixtures::shared(fixtures::Kind::SmallVideo),
                fixtures::shared(fixtures::Kind::AudioOnly)});
    ASSERT_TRUE(spinUntil([&] { return !window.isLoading() && window.rows().size() == 3; }));
    const QList<VideoItem*> rows = window.rows();
    EXPECT_EQ(rows[2]->videoLabel()->text(), QStringLiteral("No video"));
    EXPECT_TRUE(rows[2]->thumbnailImage().isNull());

    // Marks point to the neighbours a row is joined with: the first row has only the lower one,
    // the last only the upper one, and the middle row both. The second call switches merging off
    // again and the marks go.
    window.onChangeMergeStatus();
    EXPECT_TRUE(window.isMergeOn());
    EXPECT_FALSE(rows[0]->mergeUpMark()->isVisibleTo(rows[0]));
    EXPECT_TRUE(rows[0]->mergeDownMark()->isVisibleTo(rows[0]));
    EXPECT_TRUE(rows[1]->mergeUpMark()->isVisibleTo(rows[1]));
    EXPECT_TRUE(rows[1]->mergeDownMark()->isVisibleTo(rows[1]));
    EXPECT_TRUE(rows[2]->mergeUpMark()->isVisibleTo(rows[2]));
    EXPECT_FALSE(rows[2]->mergeDownMark()->isVisibleTo(rows[2]));
    window.onChangeMergeStatus();
    EXPECT_FALSE(rows[1]->mergeUpMark()->isVisibleTo(rows[1]));

    // The status is set directly, without a conversion. The row's display may follow only once
    // events have run, so each change is waited for before its details are checked.
    rows[0]->setConvertStatus(ConvertItem::Converting);
    ASSERT_TRUE(spinUntil([&] { return rows[0]->isSpinning(); }));
    EXPECT_TRUE(rows[0]->progressBar()->isVisibleTo(rows[0]));
    EXPECT_FALSE(rows[0]->audioTracks()->isVisibleTo(rows[0]));
    rows[0]->item()->setConvertingProgress(40);
    ASSERT_TRUE(spinUntil([&] { return rows[0]->progressBar()->value() == 40; }));
    // Stopped and Cancelled both end a conversion but look different: a stopped row shows a status
    // icon, a cancelled one shows none.
    rows[0]->setConvertStatus(ConvertItem::Stopped);
    ASSERT_TRUE(spinUntil([&] { return !rows[0]->isSpinning(); }));
    EXPECT_TRUE(rows[0]->statusIcon()->isVisibleTo(rows[0]));
    rows[0]->setConvertStatus(ConvertItem::Cancelled);
    ASSERT_TRUE(spinUntil([&] { return !rows[0]->statusIcon()->isVisibleTo(rows[0]); }));

    // An emptied title comes back; a new one names the next output; a path is refused.
    QLineEdit* title = rows[1]->titleField();
    // setText() does not emit editingFinished, which Qt sends when the user presses Return or
    // leaves the field. The test emits it itself so that the row takes up the edit.
    title->setText(QString());
    emit title->editingFinished();
    EXPECT_EQ(title->text(), rows[1]->OutputTitle());
    title->setText(QStringLiteral("Holiday"));
    emit title->editingFinished();
    EXPECT_EQ(rows[1]->OutputTitle(), QStringLiteral("Holiday"));
    // Used as a file name, this title would lead out of the output folder. The row keeps the last
    // accepted title, "Holiday".
    title->setText(QStringLiteral("../elsewhere"));
    emit title->editingFinished();
    EXPECT_EQ(rows[1]->OutputTitle(), QStringLiteral("Holiday"));

    rows[1]->ShowConvertLog();
    ASSERT_NE(window.logWindow(), nullptr);
    EXPECT_TRUE(window.logWindow()->logView()->toPlainText().startsWith(ConvertItem::kLogBanner));

    // The local list is a copy made earlier and still holds the removed row's pointer, so rows[2]
    // must not be used after this. The window's own list is asked instead.
    rows[2]->onRemove();
    ASSERT_TRUE(spinUntil([&] { return window.rows().size() == 2; }));
}

// Looks up a preset by format and name in the profile list, then stores both the preset and its
// format name, as the two settings belong together. Call it before building a window, which reads
// them as it is constructed. A missing preset fails the test and returns a default one.
profilePreset storedPreset(const QString& format, const QString& name)
{
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE(ConvertProfile::init());
    for (const ConvertProfile& profile : ConvertProfile::Profiles().value_or(QList<ConvertProfile>()))
        if (profile.formatName == format)
            for (const profilePreset& preset : profile.presets)
                if (preset.name == name) {
                    storeConvertLastPreset(preset);
                    AppSettings::setConvertLastProfileName(format);
                    return preset;
                }
    // Reached only when no format and name matched, or when there was no profile list and value_or
    // supplied an empty one.
    ADD_FAILURE() << "no preset " << name.toStdString();
    return {};
}

// Adds up the files directly in the folder; subfolders are not counted. The folder is read afresh
// on each call, so it can be polled while a conversion is writing.
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        total += file.size();
    return total;
}

// The leftmost column of dark ink in a band of the picture.
int firstInkColumn(const QImage& picture, const QRect& band)
{
    // Columns are the outer loop, so the first dark pixel found lies in the leftmost inked column,
    // whatever its height. The result is in the picture's coordinates, not the band's, and -1
    // means no ink at all.
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (qGray(picture.pixel(x, y)) < 150)
                return x;
    return -1;
}

// A row's title and its lines of information start in one column, as the
// user reads them.
TEST_F(ConverterWindowTest, ARowsTitleAndItsLinesStartInOneColumn)
{
    ConverterWindowController window;
    window.Add({fixtures::shared(fixtures::Kind::Video)});
    ASSERT_TRUE(spinUntil([&] { return !window.isLoading() && window.rows().size() == 1; }));
    // Showing the window and running its events lets the layout place the labels before the row is
    // drawn into a picture.
    window.show();
    QCoreApplication::processEvents();
    VideoItem* row = window.rows().first();
    const QImage picture = row->grab().toImage();
    // Each part's rectangle is moved into the row's coordinates, since that is what the grabbed
    // picture covers and the parts may sit in different containers.
    const auto band = [&](QWidget* part) { return QRect(part->mapTo(row, QPoint(0, 0)), part->size()); };
    const int title = firstInkColumn(picture, band(row->titleField()));
    const int information = firstInkColumn(picture, band(row->informationLabel()));
    const int video = firstInkColumn(picture, band(row->videoLabel()));
    ASSERT_GE(title, 0);
    // Within a pixel: the letters' own side bearings differ by that much.
    EXPECT_LE(std::abs(information - title), 1) << title << " " << information;
    EXPECT_LE(std::abs(video - title), 1) << title << " " << video;
}

// Joins a row without sound to one with sound as MP3. The result must be about as long as both
// rows together: an endless filler for the silent part would make it too long, and dropping that
// part would make it too short.
TEST_F(ConverterWindowTest, JoiningASilentRecordingToSoundEndsWithinTheLengthOfItsRows)
{
    const QString out = AppSettings::convertOutputPath();
    storedPreset(QStringLiteral("MP3"), QStringLiteral("MP3 192 kb/s"));
    ConverterWindowController window;
    window.Add({fixtures::shared(fixtures::Kind::SilentVideo), fixtures::shared(fixtures::Kind::Video)});
    ASSERT_TRUE(spinUntil([&] { return !window.isLoading() && window.rows().size() == 2; }));
    // The expected length is read from the rows before the run starts, using exact seconds,
    // because the row's own text is rounded to whole ones.
    const double total = window.rows()[0]->item()->getMetaInfo().exactSeconds + window.rows()[1]->item()->getMetaInfo().exactSeconds;
    window.onChangeMergeStatus();
    window.table()->selectAll();
    window.onStart();
    ASSERT_TRUE(window.isConverting());
    // A run that goes on past its rows would fill the disk: it is stopped at 20 MB.
    spinUntil([&] { return !window.isConverting() || folderBytes(out) > 20 * 1024 * 1024; }, 30000);
    // The result of the wait above is not checked on purpose. A run that grew too large or took
    // over 30 seconds is stopped here, and the checks below then judge whatever was written.
    if (window.isConverting())
        VideoConverter::stopConvert();
    ASSERT_TRUE(spinUntil([&] { return !window.isConverting() && !openSheets(&window).isEmpty(); }));
    const QStringList files = QDir(out).entryList(QDir::Files);
    // Only the joined file may be left, named after the first row with "-merge" added. The
    // separately converted parts must be gone after a successful join.
    ASSERT_EQ(files, QStringList{QStringLiteral("fixture-4-merge.mp3")});
    const auto probe = mediaprobe::probe(QDir(out).filePath(files.first()));
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    // Each part may end on a whole MP3 frame (26 ms) beyond its samples.
    EXPECT_LE(probe.duration, total + 0.08 * 2) << "no longer than its rows";
    // The lower bound catches a join that leaves out the silent row or cuts the second one short.
    EXPECT_GE(probe.duration, total - 0.2);
}

// Joins the files in the window (merge on, every row selected, Start) and
// waits for the finish alert; its text.
QString joinAndWaitForTheAlert(ConverterWindowController& window, const QStringList& paths)
{
    window.Add(paths);
    // Waits for as many rows as there are paths, so each path must be readable; a refused file
    // would make this run into the time limit.
    EXPECT_TRUE(spinUntil([&] { return !window.isLoading() && window.rows().size() == paths.size(); }));
    window.onChangeMergeStatus();
    window.table()->selectAll();
    window.onStart();
    // Both conditions are needed: the run must be over and its alert must exist. The limit is a
    // minute because the rows are converted before they are joined.
    EXPECT_TRUE(spinUntil([&] { return !window.isRunActive() && !openSheets(&window).isEmpty(); }, 60000));
    // Without an alert the text is empty, so the caller's comparison fails in the ordinary way
    // instead of first() being called on an empty list.
    return openSheets(&window).isEmpty() ? QString() : openSheets(&window).first()->informativeText();
}

QString textWithCount(const char* key, int count) { return ConversionTexts::countedText(key, count); }

// Two parts with different sample rates go into one file. The output must have a single sound
// stream at the first row's 44.1 kHz and the same length as the picture.
TEST_F(ConverterWindowTest, AJoinOfRowsWithOtherSoundTakesTheFirstRowsSoundAndStaysInStep)
{
    const QString out = AppSettings::convertOutputPath();
    storedPreset(QStringLiteral("MP4"), QStringLiteral("Same as source"));
    ConverterWindowController window;
    // 44.1 kHz stereo, then 48 kHz stereo (and a mono track).
    EXPECT_EQ(joinAndWaitForTheAlert(window, {fixtures::shared(fixtures::Kind::Video), fixtures::shared(fixtures::Kind::TwoAudio)}),
              textWithCount("Convert:FinishedTips", 1));
    const auto probe = mediaprobe::probe(QDir(out).filePath(QStringLiteral("fixture-0-merge.mp4")));
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.streamsOfType(QStringLiteral("video"));
    const auto audio = probe.streamsOfType(QStringLiteral("audio"));
    ASSERT_EQ(video.size(), 1);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(video[0].width, 640);
    EXPECT_EQ(audio[0].sampleRate, 44100);
    EXPECT_EQ(audio[0].channels, 2);
    // Two parts of 2 seconds each make 4 seconds.
    EXPECT_NEAR(video[0].duration, 4.0, 0.15);
    // The tolerance is tight enough to notice a part that was not resampled: 2 seconds at 48 kHz
    // are 96000 samples, which last about 2.18 seconds at 44.1 kHz. The sound would then run some
    // 0.18 seconds past the picture, more than the 0.15 allowed.
    EXPECT_NEAR(audio[0].duration, video[0].duration, 0.15) << "sound and picture stay in step";
}

// The rows convert but the join does not succeed. The alert must give the merge-failed text with a
// count of 2, and both separate files must stay, as they are then all the user has from the run.
TEST_F(ConverterWindowTest, AJoinThatFailsIsReportedAsSuchAndKeepsTheSeparateFiles)
{
    const QString out = AppSettings::convertOutputPath();
    // Created before the run and kept as a local, so it lasts until the run and its alert are
    // over.
    fixtures::FailingJoinConverter converter;
    ConverterWindowController window;
    EXPECT_EQ(joinAndWaitForTheAlert(window, {fixtures::shared(fixtures::Kind::Video), fixtures::shared(fixtures::Kind::SmallVideo)}),
              textWithCount("Convert:MergeFailedTips", 2));
    // QDir sorts by name unless told otherwise, so the order is stable. Joining the names into one
    // string also rules out a leftover "-merge" file.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).join(QLatin1Char('|')), QStringLiteral("fixture-0.mp4|fixture-3.mp4"));
}

// Parts of other sizes keep their shape in the joined file: the wide part
// gets black bars above and below, as "Keep aspect ratio" asks.
TEST_F(ConverterWindowTest, AJoinOfPartsOfOtherShapesFitsEachInWithBars)
{
    const QString out = AppSettings::convertOutputPath();
    storedPreset(QStringLiteral("MP4"), QStringLiteral("Same as source"));
    ConverterWindowController window;
    EXPECT_EQ(joinAndWaitForTheAlert(window, {fixtures::shared(fixtures::Kind::Video4By3), fixtures::shared(fixtures::Kind::Video16By9)})
                  .toStdString(),
              textWithCount("Convert:FinishedTips", 1).toStdString());
    const QString joined = QDir(out).filePath(QStringLiteral("fixture-7-merge.mp4"));
    const auto probe = mediaprobe::probe(joined);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    const auto video = probe.streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    // The first row sets the frame, 800 by 600, and the second part has to fit into it.
    EXPECT_EQ(video[0].width, 800);
    EXPECT_EQ(video[0].height, 600);
    EXPECT_NEAR(probe.duration, 4.0, 0.2);

    // Each channel may reach 29 and still count as black, because lossy video coding rarely gives
    // back exact zeros.
    auto dark = [](const mediaprobe::Picture& picture, int x, int y) {
        const std::vector<int> rgb = picture.pixel(x, y);
        return rgb[0] < 30 && rgb[1] < 30 && rgb[2] < 30;
    };
    // The 4:3 part fills the picture; the 16:9 part is 800 by 448 between
    // bars of 76 rows, its colour bars reaching from edge to edge.
    const mediaprobe::Picture first = mediaprobe::decodePicture(joined, 1.0, 800, 600);
    // The parts last 2 seconds each and meet at second 2, so seconds 1 and 3 lie in the middle of
    // each part, well away from the join.
    const mediaprobe::Picture second = mediaprobe::decodePicture(joined, 3.0, 800, 600);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // With 76 rows of bar on each side, the wide picture covers rows 76 to 523. Rows 10 and 60 lie
    // in the upper bar, 540 and 590 in the lower one.
    for (int y : {10, 60, 540, 590}) {
        EXPECT_TRUE(dark(second, 400, y)) << "a bar at row " << y;
        // Both edges have to be dark to count as a bar, since the picture itself may be dark on
        // one side.
        EXPECT_FALSE(dark(first, 60, y) && dark(first, 740, y)) << "no bar in the first part at row " << y;
    }
    // Rows 90, 300 and 500 are inside the picture. Column 20 is close to the left edge, so this
    // also rules out bars at the sides.
    for (int y : {90, 300, 500})
        EXPECT_FALSE(dark(second, 20, y)) << "the picture at row " << y;
}

// A join that would leave out a row whose conversion failed (a song with its
// cover picture does not make an MP4 video) joins nothing and says so; the
// converted file stays.
TEST_F(ConverterWindowTest, AJoinWithAPartThatFailedToConvertJoinsNothingAndSaysSo)
{
    const QString out = AppSettings::convertOutputPath();
    storedPreset(QStringLiteral("MP4"), QStringLiteral("Same as source"));
    ConverterWindowController window;
    EXPECT_EQ(joinAndWaitForTheAlert(window, {fixtures::shared(fixtures::Kind::Video), fixtures::shared(fixtures::Kind::CoverArtSong)})
                  .toStdString(),
              Lang::LangWithKeys(QStringLiteral("Convert:MergePartMissingTips")).toStdString());
    ASSERT_EQ(window.rows().size(), 2);
    EXPECT_EQ(window.rows()[0]->getConvertStatus(), ConvertItem::Done);
    // The row's log is added to the failure message, as it is the place to see why the conversion
    // went another way than expected.
    EXPECT_EQ(window.rows()[1]->getConvertStatus(), ConvertItem::Failed) << window.rows()[1]->item()->log().join('\n').toStdString();
    EXPECT_EQ(openSheets(&window).first()->alertStyle(), AlertSheet::Critical);
    // Neither a joined file nor anything left from the failed row may remain; only the first row's
    // own output does.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("fixture-0.mp4")});
}

// Runs exclude each other across windows, not only within one. The second window must refuse with
// an alert of its own and must not start converting.
TEST_F(ConverterWindowTest, AStartWhileAnotherWindowConvertsSaysSo)
{
    // Keeps the first run going long enough for the second window to be started against it.
    fixtures::SlowConverter slow;
    ConverterWindowController running;
    ConverterWindowController other;
    // Both windows are loaded and have their row selected, so the only thing that can hold back
    // the second Start is the run in the first.
    for (ConverterWindowController* window : {&running, &other}) {
        window->Add({fixtures::shared(fixtures::Kind::Video)});
        ASSERT_TRUE(spinUntil([&] { return !window->isLoading() && window->rows().size() == 1; }));
        window->table()->selectAll();
    }
    running.onStart();
    ASSERT_TRUE(running.isRunActive());
    other.onStart();
    EXPECT_FALSE(other.isConverting());
    ASSERT_TRUE(spinUntil([&] { return !openSheets(&other).isEmpty(); }));
    EXPECT_EQ(openSheets(&other).first()->informativeText(), Lang::LangWithKeys(QStringLiteral("Convert:RunInProgress")));
    // The stop at quit returns at once; the run ends soon after.
    ConverterWindowController::stopEveryRun();
    // Waiting here matters beyond the check itself: the windows and the slow converter are locals,
    // and the run should be over before they are destroyed at the end of the test.
    EXPECT_TRUE(spinUntil([] { return !ConverterWindowController::isAnyRunActive(); }, 20000));
}

// The provider id is set before each window is built, so each one shows the state that belongs to
// its own setting. SetUp does not reset this setting; clearing it for the second window also
// restores it for later tests.
TEST_F(ConverterWindowTest, ChannelHidesBurnToDvd)
{
    AppSettings::setChannelProviderID(QStringLiteral("shop-vol-3"));
    ConverterWindowController hidden;
    EXPECT_FALSE(hidden.burnButton()->isVisibleTo(&hidden));
    AppSettings::setChannelProviderID(QString());
    ConverterWindowController shown;
    EXPECT_TRUE(shown.burnButton()->isVisibleTo(&shown));
}

// The title function is static and is given its format and preset, so it can be checked without a
// window or stored settings.
TEST(ConverterTexts, FormatButtonTitles)
{
    profilePreset audio;
    audio.isAudio = true;
    audio.name = QStringLiteral("MP3 Auto");
    audio.audioBitrate = QStringLiteral("Auto");
    audio.audioChannel = QStringLiteral("Auto");
    // When bitrate and channel are both "Auto", they shrink to one "Auto quality". Once set, they
    // are named as "192 Kbps, Stereo".
    EXPECT_EQ(ConverterWindowController::formatButtonTitle(QStringLiteral("MP3"), audio),
              QStringLiteral("to MP3 - MP3 Auto (Auto quality)"));
    audio.audioBitrate = QStringLiteral("192");
    audio.audioChannel = QStringLiteral("Stereo");
    EXPECT_EQ(ConverterWindowController::formatButtonTitle(QStringLiteral("MP3"), audio),
              QStringLiteral("to MP3 - MP3 Auto (192 Kbps, Stereo)"));
    // Lossless wins over the bitrate: 192 is still set in the preset but no longer appears, while
    // the channel is still named.
    audio.isLosslessAudio = true;
    EXPECT_EQ(ConverterWindowController::formatButtonTitle(QStringLiteral("FLAC"), audio),
              QStringLiteral("to FLAC - MP3 Auto (Lossless quality, Stereo)"));
}

// What the converter writes itself follows the language; the presets keep
// their names from the profile file for storing and comparing.
// Counts of files read as sentences: one file, else files, in every language.
TEST(ConverterTexts, CountsOfFilesTakeTheirNumbersForm)
{
    struct Case {
        const char* language;
        const char* key;
        int count;
        const char* text;
    };
    // Zero takes the plural form like 2, and only 1 takes the singular. The finished and stopped
    // texts are looked up under separate keys, so both are listed.
    const Case cases[] = {
        {"English", "Convert:FinishedTips", 1, "1 file converted."},
        {"English", "Convert:FinishedTips", 2, "2 files converted."},
        {"English", "Convert:FinishedTips", 0, "0 files converted."},
        {"English", "Convert:StoppedTips", 1, "1 file converted."},
        {"English", "Convert:StoppedTips", 3, "3 files converted."},
        {"German", "Convert:FinishedTips", 1, "1 Datei konvertiert."},
        {"German", "Convert:FinishedTips", 2, "2 Dateien konvertiert."},
        {"German", "Convert:StoppedTips", 1, "1 Datei konvertiert."},
    };
    for (const Case& c : cases) {
        // The language is a setting of the whole process, not of one call, and stays in force
        // until it is changed again.
        Lang::changeLangWithLang(QLatin1String(c.language));
        EXPECT_EQ(ConversionTexts::countedText(c.key, c.count), QString::fromUtf8(c.text)) << c.language << " " << c.key;
    }
    // Every language has both forms of every count text.
    for (const Lang::MenuItem& language : Lang::langMenuItems()) {
        Lang::changeLangWithLangName(language.title);
        for (const char* key : {"Convert:FinishedTips", "Convert:StoppedTips", "Convert:MergeFailedTips"})
            for (int count : {1, 2}) {
                const QString counted = ConversionTexts::countedText(key, count);
                EXPECT_FALSE(counted.isEmpty()) << language.title.toStdString() << " " << key << " " << count;
                // A bracket would point to a text of the "file(s)" kind, which tries to cover both
                // forms at once. The next check makes sure that the number was really put in.
                EXPECT_FALSE(counted.contains(QLatin1Char('('))) << counted.toStdString();
                EXPECT_TRUE(counted.contains(QString::number(count))) << counted.toStdString();
            }
    }
    // Other tests compare English wording, so the language has to be put back before this one
    // ends.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

// Separates what is shown from what is stored: the button and the lists are German, while the
// preset's stored name remains "Same as source" and can still be matched against the profile file.
TEST(ConverterTexts, TitlesAndPresetLinesInGerman)
{
    // The language is set before the window and the sheet are built, so their texts are made in
    // German from the start.
    Lang::changeLangWithLang(QStringLiteral("German"));
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    ConverterWindowController window;
    EXPECT_EQ(window.formatButton()->text(), QStringLiteral("Als MP4 - Wie Quelle (H.264, aac)"));
    EXPECT_EQ(storedConvertLastPreset()->name, QStringLiteral("Same as source"));

    ConvertFormat sheet;
    // The cast is unchecked and relies on the preset list holding only profileItemPreset widgets.
    // It is valid only for rows that exist.
    auto presetRow = [&](int row) {
        return static_cast<profileItemPreset*>(sheet.presetTable()->itemWidget(sheet.presetTable()->item(row)));
    };
    const QStringList formats = texts(sheet.formatTable());
    EXPECT_EQ(formats.value(0), QStringLiteral("Als MP4"));
    EXPECT_EQ(texts(presetRow(0)).value(0), QStringLiteral("Wie Quelle"));
    EXPECT_EQ(presetRow(0)->sizeText(), QStringLiteral("Originalbildgröße"));
    EXPECT_EQ(presetRow(1)->sizeText(), QStringLiteral("Größe bis 1920x1080"));
    EXPECT_EQ(sheet.currentPreset()->name, QStringLiteral("Same as source"));

    profilePreset audio;
    audio.isAudio = true;
    audio.name = QStringLiteral("FLAC Lossless");
    audio.isLosslessAudio = true;
    audio.audioChannel = QStringLiteral("Auto");
    // A channel of "Auto" is left out of a lossless title altogether, whereas "Stereo" was named
    // after the quality in the English test.
    EXPECT_EQ(ConverterWindowController::formatButtonTitle(QStringLiteral("FLAC"), audio),
              QStringLiteral("Als FLAC - FLAC verlustfrei (Verlustfreie Qualität)"));
    Lang::changeLangWithLang(QStringLiteral("English"));
}

// Checks how open choices in a stored preset are turned into fixed values for a join, where all
// parts must share one size, frame rate and sound format. Rows are plain metadata here, so no file
// is read.
TEST(ConverterTexts, MergePresetTakesTheFirstPictureForSameAsSource)
{
    profilePreset stored;
    stored.name = QStringLiteral("Same as source");
    stored.videoFrameRate = QStringLiteral("Original");
    stored.audioCodec = QStringLiteral("aac");
    VideoMetaInfo sound;
    VideoMetaInfo picture;
    picture.videoCodec = QStringLiteral("H264");
    picture.videoWidth = 1280;
    picture.videoHeight = 720;
    // The first row in the list has no picture, so the size must come from the second. That gives
    // 1280 by 720, and the "Original" frame rate becomes a fixed 30 as no row names one.
    const profilePreset merged = ConverterWindowController::_getMergePreset(stored, sound, {&sound, &picture});
    EXPECT_EQ(merged.videoWidth, QStringLiteral("1280"));
    EXPECT_EQ(merged.videoHeight, QStringLiteral("720"));
    EXPECT_EQ(merged.videoFrameRate, QStringLiteral("30"));
    EXPECT_EQ(merged.audioCodec, QStringLiteral("aac"));
    // Parts of other shapes are fitted in as the stored preset says.
    EXPECT_FALSE(merged.keepAspectRatio);
    stored.keepAspectRatio = true;
    EXPECT_TRUE(ConverterWindowController::_getMergePreset(stored, sound, {&sound, &picture}).keepAspectRatio);
    stored.keepAspectRatio = false;
    // With no picture in any row there is no size to take over, and 640 by 480 is used.
    const profilePreset other = ConverterWindowController::_getMergePreset(profilePreset{}, sound, {&sound});
    EXPECT_EQ(other.videoWidth, QStringLiteral("640"));
    EXPECT_EQ(other.videoHeight, QStringLiteral("480"));

    // Sound that keeps each source's own takes the first row's with sound.
    stored.audioSampleRate = QStringLiteral("Original");
    stored.audioChannel = QStringLiteral("Auto");
    // Now the second row has sound and the first still has none, so the second supplies the
    // values: 48000, and "mono" in the spelling presets use, "Mono".
    picture.audioCount = 1;
    picture.audioSampleRate = QStringList{QStringLiteral("48000")};
    picture.audioChannels = QStringList{QStringLiteral("mono")};
    const profilePreset joined = ConverterWindowController::_getMergePreset(stored, sound, {&sound, &picture});
    EXPECT_EQ(joined.audioSampleRate, QStringLiteral("48000"));
    EXPECT_EQ(joined.audioChannel, QStringLiteral("Mono"));
    // When no row has sound, "Original" and "Auto" end up as 44100 and Stereo, so the joined file
    // still gets definite values.
    const profilePreset silent = ConverterWindowController::_getMergePreset(stored, sound, {&sound});
    EXPECT_EQ(silent.audioSampleRate, QStringLiteral("44100"));
    EXPECT_EQ(silent.audioChannel, QStringLiteral("Stereo"));
    // A rate chosen by the user is kept: 32000 stays although the row itself has 48000.
    stored.audioSampleRate = QStringLiteral("32000");
    EXPECT_EQ(ConverterWindowController::_getMergePreset(stored, sound, {&picture}).audioSampleRate, QStringLiteral("32000"));
}

// Goes through one editing session: a custom size that is refused, a listed size that is accepted,
// OK, and a second sheet that must show the edit again. It uses no fixture class, so it clears the
// stored format and preset itself.
TEST(FormatSheet, OpensOnTheStoredFormatAndEditsThePreset)
{
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    ConvertFormat sheet;
    ASSERT_NE(sheet.currentFormat(), nullptr);
    EXPECT_EQ(sheet.selectedTab(), 0);
    EXPECT_EQ(sheet.currentFormat()->formatName, QStringLiteral("MP4"));
    EXPECT_EQ(sheet.currentPreset()->name, QStringLiteral("Same as source"));

    // Custom frame size shows the fields; a size fills them and hides them again.
    sheet.displayPresetAdvancedInfo_VideoResolution(QStringLiteral("Custom"));
    EXPECT_TRUE(sheet.isCustomFrameSize());
    EXPECT_EQ(sheet.videoBox()->height(), ConvertFormat::kCustomVideoBoxHeight);
    EXPECT_TRUE(sheet.videoWidthField()->isVisibleTo(&sheet));
    sheet.videoWidthField()->setText(QStringLiteral("1000"));
    sheet.videoHeightField()->clear();
    // With a width but no height the save is refused. The empty field is coloured to show what is
    // missing, and the "saved" notice stays hidden.
    EXPECT_FALSE(sheet.savePresetWithAnimation(true));
    EXPECT_TRUE(sheet.videoHeightField()->styleSheet().contains(QStringLiteral("#fff3b0")));
    EXPECT_FALSE(sheet.savedNotice()->isVisibleTo(&sheet));
    // Choosing a listed size splits its text into the two fields, which stay filled while hidden;
    // the save below takes its size from this choice.
    sheet.displayPresetAdvancedInfo_VideoResolution(QStringLiteral("1280 x 720"));
    EXPECT_FALSE(sheet.isCustomFrameSize());
    EXPECT_EQ(sheet.videoWidthField()->text(), QStringLiteral("1280"));
    EXPECT_EQ(sheet.videoHeightField()->text(), QStringLiteral("720"));
    EXPECT_EQ(sheet.videoBox()->height(), ConvertFormat::kVideoBoxHeight);
    sheet.videoBitrate()->setEditText(QStringLiteral("4000"));
    EXPECT_TRUE(sheet.savePresetWithAnimation(true));
    EXPECT_TRUE(sheet.savedNotice()->isVisibleTo(&sheet));
    // Saving changes the preset within the sheet; OK is the step whose result is read back from
    // the settings below.
    sheet.onOK();
    const auto stored = storedConvertLastPreset();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->videoWidth, QStringLiteral("1280"));
    EXPECT_EQ(stored->videoBitrate, QStringLiteral("4000"));
    EXPECT_EQ(AppSettings::convertLastProfileName(), QStringLiteral("MP4"));

    // Opened again, the stored edit is shown for that preset.
    ConvertFormat again;
    EXPECT_EQ(again.currentPreset()->videoBitrate, QStringLiteral("4000"));
    EXPECT_EQ(again.videoResolution()->currentText(), QStringLiteral("1280 x 720"));

    // An audio tab's preset hides the video box.
    again.didSelectedItemIndex(1);
    EXPECT_TRUE(again.currentPreset()->isAudio);
    EXPECT_FALSE(again.videoBox()->isVisibleTo(&again));
    EXPECT_TRUE(again.audioBox()->isVisibleTo(&again));
}

// The video box's fields and the audio box's stand in one column, whatever
// the labels' lengths in the language.
TEST(FormatSheet, TheVideoAndAudioFieldsLineUpInEveryLanguage)
{
    for (const char* language : {"English", "German"}) {
        Lang::changeLangWithLang(QString::fromLatin1(language));
        ConvertFormat sheet;
        // Positions are settled only when the layout has run, which takes showing the sheet and
        // handling its events.
        sheet.show();
        QCoreApplication::processEvents();
        // The two boxes are separate containers, so the positions are compared in the sheet's
        // coordinates rather than each box's own.
        const int video = sheet.videoCodecs()->mapTo(&sheet, QPoint(0, 0)).x();
        const int audio = sheet.audioCodecs()->mapTo(&sheet, QPoint(0, 0)).x();
        EXPECT_EQ(video, audio) << language;
    }
    Lang::changeLangWithLang(QStringLiteral("English"));
}

// Each case types a width and a height, saves, and then checks the preset, the alert and the
// settings. A refused pair must change nothing, even when one of its two numbers would be fine by
// itself.
TEST(FormatSheet, ACustomSizeTakesOnlyPositiveEvenNumbers)
{
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    struct Case {
        const char* width;
        const char* height;
        bool accepted;
    };
    // The refused cases cover a word, an empty field, an odd width (853), zero, a negative number,
    // an odd height (481), exponent notation and trailing letters. Spaces around a number are
    // allowed: " 640 " is taken as 640.
    const Case cases[] = {{"abc", "720", false}, {"1280", "", false}, {"853", "480", false}, {"0", "480", false},
                          {"-640", "480", false}, {"640", "481", false}, {"1e3", "480", false}, {"640x", "480", false},
                          {"1280", "720", true}, {" 640 ", "480", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        ConvertFormat sheet;
        // A copy, not the pointer, because the sheet's own preset is what a save would change.
        const profilePreset before = *sheet.currentPreset();
        sheet.displayPresetAdvancedInfo_VideoResolution(QStringLiteral("Custom"));
        sheet.videoWidthField()->setText(QLatin1String(c.width));
        sheet.videoHeightField()->setText(QLatin1String(c.height));
        EXPECT_EQ(sheet.savePresetWithAnimation(true), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(sheet.currentPreset()->videoWidth, QString::fromLatin1(c.width).trimmed());
            EXPECT_TRUE(openSheets(&sheet).isEmpty());
            continue;
        }
        EXPECT_EQ(sheet.currentPreset()->videoWidth, before.videoWidth) << "the size stays as it was";
        EXPECT_EQ(sheet.currentPreset()->videoHeight, before.videoHeight);
        ASSERT_TRUE(spinUntil([&] { return !openSheets(&sheet).isEmpty(); }));
        EXPECT_EQ(openSheets(&sheet).first()->informativeText(), Lang::LangWithKeys(QStringLiteral("Convert:CustomSizeInvalid")));
        // OK does not store it either, and the sheet stays for a correction.
        sheet.onOK();
        // A preset may already be stored from opening the sheet, so having one is not an error.
        // What must not be found there is the refused width.
        EXPECT_FALSE(storedConvertLastPreset().has_value()
                     && storedConvertLastPreset()->videoWidth == QLatin1String(c.width));
        // A result of 0 shows that OK did not accept and close the sheet.
        EXPECT_EQ(sheet.result(), 0);
    }
}

// Only the format name is stored, without a preset, so the sheet has to open on GIF and choose a
// preset of that format by itself.
TEST(FormatSheet, GifPresetOffersItsOwnWidth)
{
    AppSettings::setConvertLastProfileName(QStringLiteral("GIF"));
    AppSettings::setConvertLastPreset(QVariant());
    ConvertFormat sheet;
    ASSERT_NE(sheet.currentPreset(), nullptr);
    EXPECT_EQ(sheet.currentFormat()->formatName, QStringLiteral("GIF"));
    EXPECT_EQ(sheet.videoResolution()->count(), 1);
    // The preset fixes the width at 480 and leaves the height open, shown as "*". This is the only
    // size offered, in place of the usual list.
    EXPECT_EQ(sheet.videoResolution()->currentText(), QStringLiteral("480 x *"));
    auto* row = static_cast<profileItemPreset*>(sheet.presetTable()->itemWidget(sheet.presetTable()->item(0)));
    EXPECT_EQ(row->codecText(), QStringLiteral("GIF, None"));
    EXPECT_EQ(row->sizeText(), QStringLiteral("size up to 480x*"));
}

// Points the program at a resources folder whose profile file cannot be read. The sheet must then
// say so and name the path, instead of just showing empty lists.
TEST(FormatSheet, AProfileFileThatCannotBeReadIsSaidNotShownAsEmptyLists)
{
    // The program's resources, but a folder where the profile file should be.
    const QString resources = QDir(testenv::home()).filePath(QStringLiteral("resources"));
    // The real path has to be read before the environment variable is set, since that variable
    // redirects where resources are looked for.
    const QDir real(platform::BundleInfo::resourcesPath());
    // Creates a folder named profile.xml: the path exists, but it cannot be read as a file.
    // Everything else is linked in below, so this is the only resource that differs.
    QDir().mkpath(resources + QStringLiteral("/profile.xml"));
    for (const QString& name : real.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (name != QLatin1String("profile.xml"))
            QFile::link(real.filePath(name), QDir(resources).filePath(name));
    qputenv("REELWRIGHT_RESOURCES", resources.toUtf8());
    ConvertFormat sheet;
    sheet.show();
    // The outcome is kept in a variable so that the environment variable is removed first. An
    // ASSERT here would leave the test on failure and send later tests to the altered folder.
    const bool told = spinUntil([&] { return !openSheets(&sheet).isEmpty(); }, 5000);
    qunsetenv("REELWRIGHT_RESOURCES");
    ASSERT_TRUE(told);
    EXPECT_TRUE(openSheets(&sheet).first()->informativeText().contains(resources + QStringLiteral("/profile.xml")));
}

// Covers when a log may be saved, the file name that is proposed, and the bytes that are written.
TEST(LogViewer, SavesOnlyRealTextAsUtf8)
{
    // Spaces, tabs and line breaks alone count as nothing to save.
    LogWindow blank(QStringLiteral("LogWindow"), QStringLiteral("  \n\t "));
    EXPECT_FALSE(blank.saveButton()->isEnabled());
    LogWindow log(QStringLiteral("LogWindow"), QStringLiteral("exit code: 0\nDatei ü"));
    EXPECT_TRUE(log.saveButton()->isEnabled());
    EXPECT_EQ(log.saveButton()->text(), QStringLiteral("Save As..."));
    // Month and day are padded to two digits, so 7 March 2026 becomes 20260307 and the names sort
    // by date.
    EXPECT_EQ(LogWindow::proposedFileName(QDate(2026, 3, 7)), QStringLiteral("reelwright-20260307.txt"));
    const QString path = QDir(fixtures::folder(QStringLiteral("log"))).filePath(QStringLiteral("log.txt"));
    ASSERT_TRUE(log.writeLogToFile(path));
    // Compares raw bytes, so the "ü" must be written as its two UTF-8 bytes, with no byte order
    // mark or extra line end.
    EXPECT_EQ(testfiles::readFile(path), QStringLiteral("exit code: 0\nDatei ü").toUtf8());
    // A folder that does not exist is not created; the failure comes back as false.
    EXPECT_FALSE(log.writeLogToFile(QStringLiteral("/nonexistent/folder/log.txt")));
}

} // namespace
