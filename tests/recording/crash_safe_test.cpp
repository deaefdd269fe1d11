// Recordings that survive a crash: the writers' files as they stand while
// writing (fragments that play), the in-place finish into a regular MPEG-4,
// the recovery of files left at every point a crash can leave them, files
// that are not ours, and a disk that fills up.

#include "platform/media/AudioFileWriter.h"
#include "platform/media/Mp4Fragments.h"
#include "platform/media/Mp4Recovery.h"
#include "recording/CaptureWritingSteps.h"
#include "recording/RecordingRecovery.h"
#include "recording/ZTAVRecorder.h"
#include "recording/ZTAVVideoWritter.h"
#include "support/MediaProbe.h"
#include "recording/support/LiveRecording.h"
#include "support/SyntheticMedia.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include "platform/DispatchQueue.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::MediaTime;
using platform::Mp4Recovery;
using platform::RecoveryResult;
using synthetic::LiveRecording;
using synthetic::makeRecordingWithTrack;
using synthetic::tone;
using synthetic::waitUntilQuiet;

namespace {

// The writer cuts a fragment, and begins the next with a keyframe, every so
// often; without a picture, after twice that.
constexpr double kFragmentSeconds = 2.0;

QString homePath(const QString& name)
{
    return QDir(testenv::home()).filePath(name);
}

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// The regular file a finish or a recovery leaves: one index, no fragment
// box in use, the file type of a regular MPEG-4, every frame decodable from
// the start and from the middle.
void expectRegularRecording(const QString& path, double minimumSeconds, const QString& majorBrand = "isom",
                            const QByteArray& compatibleBrands = "isomiso2avc1mp41")
{
    SCOPED_TRACE(path.toStdString());
    const QStringList boxes = mediaprobe::topLevelBoxes(path);
    EXPECT_EQ(boxes.count("moov"), 1) << boxes.join(',').toStdString();
    EXPECT_EQ(boxes.count("moof"), 0) << boxes.join(',').toStdString();
    EXPECT_EQ(boxes.count("mfra"), 0);
    EXPECT_EQ(boxes.count("uuid"), 0);
    EXPECT_TRUE(mediaprobe::moovAfterMdat(path));
    // The index has no movie-extends box: it is not a fragmented file.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype moov = bytes.lastIndexOf("moov");
    ASSERT_GT(moov, 4);
    EXPECT_EQ(bytes.indexOf("mvex", moov), -1);
    const QByteArray head = bytes.left(64);
    EXPECT_EQ(head.mid(4, 4), "ftyp");
    EXPECT_EQ(QString::fromLatin1(head.mid(8, 4)), majorBrand);
    const int ftypSize = (uchar(head[0]) << 24) | (uchar(head[1]) << 16) | (uchar(head[2]) << 8) | uchar(head[3]);
    EXPECT_EQ(head.mid(16, ftypSize - 16), compatibleBrands);

    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_GE(probe.duration, minimumSeconds);
    EXPECT_EQ(mediaprobe::decodeErrors(path).toStdString(), "");
    if (const auto videos = probe.streamsOfType("video"); !videos.isEmpty()) {
        EXPECT_EQ(mediaprobe::decodeErrors(path, probe.duration / 2).toStdString(), "");
        const auto middle = mediaprobe::decodePicture(path, probe.duration / 2, videos.first().width, videos.first().height);
        EXPECT_FALSE(middle.isNull());
    }
}

// Video and audio durations of a file, for the check that they agree.
std::pair<double, double> streamDurations(const QString& path)
{
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    const auto video = probe.streamsOfType("video");
    const auto audio = probe.streamsOfType("audio");
    return {video.isEmpty() ? -1.0 : video.first().duration, audio.isEmpty() ? -1.0 : audio.first().duration};
}

// --- Writing and finishing ---------------------------------------------------------

TEST(CrashSafeWriting, TheFilePlaysAsItStandsAndTheFinishMakesItRegularInPlace)
{
    LiveRecording recording(homePath("live.mp4"), 3 * kFragmentSeconds);
    recording.feedUntil(2.75 * kFragmentSeconds);
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    // What a crash now would leave: fragments, every one of them playable.
    const QString standing = recording.snapshot("standing.mp4");
    EXPECT_GE(mediaprobe::countTopLevelBoxes(standing, "moof"), 2);
    EXPECT_EQ(mediaprobe::countTopLevelBoxes(standing, "uuid"), 1); // our mark
    const mediaprobe::ProbeResult probe = mediaprobe::probe(standing);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_GE(probe.duration, 2 * kFragmentSeconds - 0.1);
    EXPECT_EQ(mediaprobe::decodeErrors(standing).toStdString(), "");

    recording.feedUntil(3 * kFragmentSeconds);
    const qint64 before = QFileInfo(recording.path()).size();
    const auto [ok, info] = recording.finish();
    ASSERT_TRUE(ok) << info.value(kAVRecorderErrorDomainKey).toString().toStdString();
    expectRegularRecording(recording.path(), 3 * kFragmentSeconds - 0.1);
    // In place: the media stayed where it was, the index came on top.
    const qint64 after = QFileInfo(recording.path()).size();
    EXPECT_GT(after, before);
    EXPECT_LT(after - before, 64 * 1024);
    const auto [video, audio] = streamDurations(recording.path());
    EXPECT_NEAR(video, 3 * kFragmentSeconds, 0.1);
    EXPECT_NEAR(audio, video, 0.1);
    EXPECT_FALSE(Mp4Recovery::isUnfinished(recording.path()));
    EXPECT_TRUE(Mp4Recovery::isOurs(recording.path()));
    EXPECT_EQ(Mp4Recovery::recover(recording.path()).outcome, RecoveryResult::Outcome::AlreadyFinished);
}

platform::mp4::RecordingLayout layoutOf(const QString& path);

using Content = synthetic::VideoSettings::Content;

// Every fragment begins with a keyframe, a fragment's length after the one before,
// also on a screen where only a small block changes (no scene cut for the
// encoder) and on one that stands still (a picture a second): a fragment
// decodes without the ones before it.
struct StartsCase {
    const char* name;
    Content content;
};

void PrintTo(const StartsCase& c, std::ostream* os)
{
    *os << c.name;
}

class FragmentStarts : public ::testing::TestWithParam<StartsCase> {};

TEST_P(FragmentStarts, EveryFragmentBeginsWithAKeyframe)
{
    synthetic::VideoSettings video;
    video.content = GetParam().content;
    const QString name = QStringLiteral("starts-%1").arg(QLatin1String(GetParam().name));
    LiveRecording recording(homePath(name + ".mp4"), 5 * kFragmentSeconds + 0.2, tone(440.0), video);
    recording.feedUntil(5 * kFragmentSeconds + 0.2);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const QString standing = recording.snapshot(name + "-standing.mp4");
    ASSERT_TRUE(recording.finish().first);

    const auto fragments = layoutOf(standing).fragments;
    ASSERT_GE(fragments.size(), 4u);
    const auto packets = mediaprobe::packets(standing);
    std::vector<double> starts;
    for (const auto& fragment : fragments) {
        const auto first = std::find_if(packets.begin(), packets.end(), [&](const mediaprobe::PacketInfo& p) {
            return p.position >= qint64(fragment.mdat.payloadOffset()) && p.position < qint64(fragment.mdat.end());
        });
        ASSERT_NE(first, packets.end()) << "no picture in the fragment at " << fragment.moof.offset;
        EXPECT_TRUE(first->keyFrame) << "the fragment at " << fragment.moof.offset << " begins at " << first->dts;
        starts.push_back(first->dts);
    }
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], kFragmentSeconds, 0.05) << i;
    // The finished file keeps them as its sync samples.
    int keyframes = 0;
    for (const auto& p : mediaprobe::packets(recording.path()))
        keyframes += p.keyFrame ? 1 : 0;
    EXPECT_GE(keyframes, 5);
}

INSTANTIATE_TEST_SUITE_P(CrashSafeWriting, FragmentStarts,
                         ::testing::Values(StartsCase{"screen", Content::Screen}, StartsCase{"still", Content::Still}),
                         [](const ::testing::TestParamInfo<StartsCase>& info) { return std::string(info.param.name); });

// A picture that stops coming (a camera that stalls) holds no sound back:
// fragments of sound keep reaching the file, at most twice a fragment's
// length apart.
TEST(CrashSafeWriting, SoundKeepsReachingTheFileWhenNoPictureComes)
{
    synthetic::VideoSettings video;
    video.content = Content::Screen;
    const double seconds = 7 * kFragmentSeconds;
    auto capture = synthetic::interleavedCapture(video, tone(440.0), seconds, synthetic::captureOrigin());
    const std::int64_t stall = synthetic::captureOrigin().nanoseconds() + 1'500'000'000LL;
    capture.erase(std::remove_if(capture.begin(), capture.end(),
                                 [&](const synthetic::TimedBuffer& b) {
                                     return b.isVideo && b.buffer.presentationTimeStamp().nanoseconds() >= stall;
                                 }),
                  capture.end());
    LiveRecording recording(homePath("stalled.mp4"), std::move(capture), tone(440.0), video);
    recording.feedUntil(seconds);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const QString standing = recording.snapshot("stalled-standing.mp4");
    ASSERT_TRUE(recording.finish().first);

    // Sound up to within the longest fragment of the end, in fragments.
    EXPECT_GE(layoutOf(standing).fragments.size(), 3u);
    const auto sound = mediaprobe::packets(standing, "a:0");
    ASSERT_FALSE(sound.isEmpty());
    EXPECT_GE(sound.back().pts, seconds - 2 * kFragmentSeconds - 0.2);
    EXPECT_EQ(mediaprobe::decodeErrors(standing).toStdString(), "");
    EXPECT_NEAR(streamDurations(recording.path()).second, seconds, 0.1);
}

TEST(CrashSafeWriting, TheMicrophoneTrackIsWrittenTheSameWay)
{
    const QString path = homePath("track.m4a");
    platform::AudioFileWriter writer;
    ASSERT_TRUE(writer.open(path, {}));
    const MediaTime origin = synthetic::captureOrigin();
    for (int i = 0; i < 150; ++i) { // 3 s in 20 ms chunks
        const auto chunk = synthetic::sineChunk(48000, 2, 960, 1000, std::int64_t(i) * 960);
        ASSERT_TRUE(writer.append(synthetic::audioBuffer(chunk, MediaTime::fromNanoseconds(origin.nanoseconds() + i * 20'000'000LL))));
    }
    const QString copy = homePath("track-standing.m4a");
    ASSERT_TRUE(QFile::copy(path, copy));
    EXPECT_GE(mediaprobe::countTopLevelBoxes(copy, "moof"), 2);
    EXPECT_EQ(mediaprobe::decodeErrors(copy).toStdString(), "");
    EXPECT_TRUE(Mp4Recovery::isUnfinished(copy));

    platform::Error error;
    ASSERT_TRUE(writer.finish(&error)) << error.localizedDescription().toStdString();
    expectRegularRecording(path, 2.9, "M4A ", "M4A isomiso2");
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_EQ(probe.streamsOfType("audio").size(), 1);
    EXPECT_EQ(probe.streamsOfType("audio").first().sampleRate, 44100);
    EXPECT_NEAR(probe.duration, 3.0, 0.05);
}

// --- Recovery of every state a crash can leave -------------------------------------

// Bytes written into a copy of a file at an offset.
void overwrite(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

platform::mp4::RecordingLayout layoutOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const platform::mp4::RecordingLayout layout =
        platform::mp4::scanRecording(platform::mp4::FileBytes(fd, std::uint64_t(QFileInfo(path).size())));
    ::close(fd);
    return layout;
}

QByteArray regularIndexFor(const QString& path, const platform::mp4::RecordingLayout& layout)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QString why;
    const auto index = platform::mp4::buildRegularIndex(
        platform::mp4::FileBytes(fd, std::uint64_t(QFileInfo(path).size())), layout, layout.fragments.size(), &why);
    ::close(fd);
    EXPECT_TRUE(index) << why.toStdString();
    return index ? QByteArray(reinterpret_cast<const char*>(index->moov.data()), qsizetype(index->moov.size()))
                 : QByteArray();
}

// A crash point: how the file a crash leaves is made from a copy of a
// recording taken between two fragments.
struct CrashCase {
    const char* name;
    std::function<void(const QString& copy)> crash;
    double minimumSeconds;
    bool playsBeforeRecovery = true;
};

void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.name;
}

// Cases over one copy of a recording of `seconds`, taken between two
// fragments as "<stem>-fixture.mp4", made once for all of them.
template <typename Case>
class SnapshotSuite : public ::testing::TestWithParam<Case> {
protected:
    static void makeFixture(const char* stem, double seconds, synthetic::VideoSettings video = {})
    {
        const QString name = QStringLiteral("%1-fixture.mp4").arg(QLatin1String(stem));
        s_fixture = new QString(homePath(name));
        LiveRecording recording(homePath(QStringLiteral("%1-source.mp4").arg(QLatin1String(stem))), seconds,
                                tone(440.0), video);
        recording.feedUntil(seconds);
        const QString copy = recording.snapshot(name);
        ASSERT_EQ(copy, *s_fixture);
        recording.finish();
    }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }
    inline static QString* s_fixture = nullptr;
};

class Crashes : public SnapshotSuite<CrashCase> {
protected:
    static void SetUpTestSuite() { makeFixture("crash", 4 * kFragmentSeconds + 0.2); }
};

TEST_P(Crashes, RecoveryFinishesTheFileUpToItsLastCompleteFragment)
{
    const CrashCase& c = GetParam();
    const QString path = homePath(QStringLiteral("crash-%1.mp4").arg(QString::fromLatin1(c.name)));
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(*s_fixture, path));
    c.crash(path);
    ASSERT_FALSE(HasFatalFailure());
    if (c.playsBeforeRecovery)
        EXPECT_EQ(mediaprobe::decodeErrors(path).toStdString(), "") << "the file a crash leaves must play";
    EXPECT_TRUE(Mp4Recovery::isUnfinished(path));
    EXPECT_EQ(Mp4Recovery::findUnfinished(testenv::home()).count(path), 1);

    const RecoveryResult result = Mp4Recovery::recover(path);
    ASSERT_EQ(result.outcome, RecoveryResult::Outcome::Recovered) << result.error.toStdString();
    EXPECT_TRUE(result.hasVideo);
    EXPECT_TRUE(result.hasAudio);
    EXPECT_GE(result.seconds, c.minimumSeconds);
    expectRegularRecording(path, c.minimumSeconds);
    const auto [video, audio] = streamDurations(path);
    EXPECT_NEAR(video, audio, 0.1);
    EXPECT_NEAR(mediaprobe::probe(path).duration, result.seconds, 0.05);

    // Once is enough; again changes nothing.
    const QByteArray hash = fileHash(path);
    EXPECT_EQ(Mp4Recovery::recover(path).outcome, RecoveryResult::Outcome::AlreadyFinished);
    EXPECT_EQ(fileHash(path), hash);
    EXPECT_FALSE(Mp4Recovery::isUnfinished(path));
}

// Cuts the copy at a point inside its last fragment.
void cutInsideLastFragment(const QString& path, double atFraction, bool insideHeader)
{
    const auto layout = layoutOf(path);
    ASSERT_GE(layout.fragments.size(), 3u);
    const auto& last = layout.fragments.back();
    const qint64 at = insideHeader ? qint64(last.moof.offset + 10)
                                   : qint64(last.mdat.offset + std::uint64_t(double(last.mdat.size) * atFraction));
    ASSERT_TRUE(QFile::resize(path, at));
}

void writeIndexAtTheEnd(const QString& path)
{
    const auto layout = layoutOf(path);
    overwrite(path, qint64(layout.dataEnd), regularIndexFor(path, layout));
}

// The index written, then part of the fragmented structure freed as the
// finish frees it: the fragment headers from the last one back to the
// second (`count` of them, all of those when negative), then the file type,
// the initial index and the first fragment header.
void freeStructure(const QString& path, const platform::mp4::RecordingLayout& layout, int count, bool header)
{
    const std::size_t fragments = count < 0 ? layout.fragments.size() - 1 : std::size_t(count);
    for (std::size_t i = 0; i < fragments; ++i)
        overwrite(path, qint64(layout.fragments[layout.fragments.size() - 1 - i].moof.offset + 4), "free");
    if (!header)
        return;
    std::vector<std::uint8_t> ftyp = platform::mp4::regularFileTypeBox(layout.ftypPayload);
    QByteArray head(reinterpret_cast<const char*>(ftyp.data()), qsizetype(ftyp.size()));
    const quint32 freeSize = quint32(layout.initialIndex.end() - ftyp.size());
    head += char(freeSize >> 24);
    head += char(freeSize >> 16);
    head += char(freeSize >> 8);
    head += char(freeSize);
    head += "free";
    overwrite(path, 0, head);
    overwrite(path, qint64(layout.fragments.front().moof.offset + 4), "free");
}

void freeHeaders(const QString& path, int count, bool header)
{
    writeIndexAtTheEnd(path);
    const auto layout = layoutOf(path);
    ASSERT_EQ(layout.state, platform::mp4::RecordingLayout::State::Finishing);
    freeStructure(path, layout, count, header);
}

void zeroBytes(const QString& path, qint64 offset, qint64 count, bool wholeBlock = false);

// What a finish that trusted a run of zeros after the last fragment (a box
// of size 0, up to the end of the file) left: its index behind the zeros,
// where no player looks, and everything else finished.
void finishedBehindZeros(const QString& path)
{
    const auto layout = layoutOf(path);
    const QByteArray index = regularIndexFor(path, layout);
    zeroBytes(path, QFileInfo(path).size(), 8192);
    overwrite(path, QFileInfo(path).size(), index);
    freeStructure(path, layout, -1, true);
    overwrite(path, qint64(layout.mark.offset + 4), "free");
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, Crashes,
    ::testing::Values(
        CrashCase{"between_fragments", [](const QString&) {}, 3.5 * kFragmentSeconds},
        CrashCase{"inside_fragment_data", [](const QString& p) { cutInsideLastFragment(p, 0.5, false); },
                  2.5 * kFragmentSeconds, false},
        CrashCase{"inside_fragment_header", [](const QString& p) { cutInsideLastFragment(p, 0, true); },
                  2.5 * kFragmentSeconds},
        CrashCase{"index_written", writeIndexAtTheEnd, 3.5 * kFragmentSeconds},
        CrashCase{"index_torn", [](const QString& p) {
                      writeIndexAtTheEnd(p);
                      ASSERT_TRUE(QFile::resize(p, QFileInfo(p).size() - 100));
                  }, 3.5 * kFragmentSeconds},
        CrashCase{"last_fragment_headers_freed", [](const QString& p) { freeHeaders(p, 2, false); },
                  3.5 * kFragmentSeconds},
        CrashCase{"all_but_the_first_fragment_header_freed", [](const QString& p) { freeHeaders(p, -1, false); },
                  3.5 * kFragmentSeconds},
        CrashCase{"all_but_the_mark_freed", [](const QString& p) { freeHeaders(p, -1, true); }, 3.5 * kFragmentSeconds},
        CrashCase{"finished_behind_zeros", finishedBehindZeros, 3.5 * kFragmentSeconds, false}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// --- Damaged fragments -------------------------------------------------------------

// A copy's byte at `offset` with one bit turned over.
void flipBit(const QString& path, qint64 offset, int bit)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    QByteArray byte = file.read(1);
    ASSERT_EQ(byte.size(), 1);
    byte[0] = char(byte[0] ^ (1 << bit));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(byte), 1);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using platform::mp4::FragmentRef;

// The size of the first box inside a fragment header (its numbering box)
// made too large for it: the header no longer reads.
void breakHeader(const QString& path, const FragmentRef& fragment)
{
    flipBit(path, qint64(fragment.moof.offset + 8 + 3), 5);
}

// The data box's size grown by one bit until it swallows the fragment after it.
void growData(const QString& path, const FragmentRef& fragment, const FragmentRef& next)
{
    int bit = 0;
    while ((1ull << bit) <= next.moof.size + next.mdat.size || (fragment.mdat.size & (1ull << bit)))
        ++bit;
    ASSERT_LT(bit, 24);
    ASSERT_LE(fragment.mdat.end() + (1ull << bit), std::uint64_t(QFileInfo(path).size()));
    flipBit(path, qint64(fragment.mdat.offset + 3 - bit / 8), bit % 8);
}

// A few stray bytes put in before a fragment: too few to be a box of their own.
void insertBytes(const QString& path, const FragmentRef& before,
                 const QByteArray& stray = QByteArray("\x01\x02\x03\x04\x05", 5))
{
    QByteArray bytes = bytesOf(path);
    bytes.insert(qsizetype(before.moof.offset), stray);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What a power loss leaves in a preallocated file: a run of zeros where a
// write did not reach the disk. `offset` is rounded down to the file
// system's 4 KiB block when `wholeBlock`.
void zeroBytes(const QString& path, qint64 offset, qint64 count, bool wholeBlock)
{
    if (wholeBlock)
        offset -= offset % 4096;
    overwrite(path, offset, QByteArray(qsizetype(count), '\0'));
}

// A screen recording (a still desktop, a small block changing every frame:
// no encoder makes a scene cut there) with fragments damaged where a flipped
// bit can fall: the fragments named lose their picture and sound, every
// other one keeps all of its own.
struct DamageCase {
    const char* name;
    std::function<void(const QString& copy, const std::vector<FragmentRef>& fragments)> damage;
    int fragmentsLost;
    // Pictures whose bytes were written over stay in the file and may not decode.
    bool mediaWrittenOver = false;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedFragments : public SnapshotSuite<DamageCase> {
protected:
    static void SetUpTestSuite()
    {
        synthetic::VideoSettings screen;
        screen.content = synthetic::VideoSettings::Content::Screen;
        makeFixture("damage", 5 * kFragmentSeconds + 0.2, screen);
    }
};

TEST_P(DamagedFragments, RecoverySkipsTheDamagedFragmentsAndKeepsEveryOther)
{
    const DamageCase& c = GetParam();
    const auto fragments = layoutOf(*s_fixture).fragments;
    ASSERT_GE(fragments.size(), 5u);
    const double whole = mediaprobe::probe(*s_fixture).duration;
    ASSERT_GT(whole, 4.5 * kFragmentSeconds);

    const QString path = homePath(QStringLiteral("damaged-%1.mp4").arg(QString::fromLatin1(c.name)));
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(*s_fixture, path));
    c.damage(path, fragments);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray damaged = bytesOf(path);
    EXPECT_TRUE(Mp4Recovery::isUnfinished(path));
    // What plays of the damaged file as it stands: the recovery never leaves less.
    const bool playedBefore = mediaprobe::probe(path).ok;
    const qsizetype picturesBefore = playedBefore ? mediaprobe::packets(path).size() : 0;

    const RecoveryResult result = Mp4Recovery::recover(path);
    ASSERT_EQ(result.outcome, RecoveryResult::Outcome::Recovered) << result.error.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_GE(mediaprobe::packets(path).size(), picturesBefore) << "it played better before the recovery";
    EXPECT_EQ(qsizetype(result.videoFrames), mediaprobe::packets(path).size());
    EXPECT_GE(result.seconds, whole - (kFragmentSeconds + 0.2) * c.fragmentsLost - 0.2);
    EXPECT_LE(result.seconds, whole + 0.2);
    // Every picture and every piece of sound but the damaged fragments' own.
    for (const QString stream : {"v:0", "a:0"}) {
        SCOPED_TRACE(stream.toStdString());
        const double before = double(mediaprobe::packets(*s_fixture, stream).size());
        const double perFragment = before / double(fragments.size());
        EXPECT_GE(double(mediaprobe::packets(path, stream).size()), before - perFragment * (c.fragmentsLost + 0.2));
    }

    const QStringList boxes = mediaprobe::topLevelBoxes(path);
    EXPECT_EQ(boxes.count("moov"), 1) << boxes.join(',').toStdString();
    EXPECT_EQ(boxes.count("moof"), 0) << boxes.join(',').toStdString();
    EXPECT_EQ(boxes.count("uuid"), 0);
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    EXPECT_NEAR(probe.duration, result.seconds, 0.05);
    // Picture and sound still end together; what is left decodes without an
    // error (a picture that needed a lost one is left out with it).
    const auto videos = probe.streamsOfType("video");
    const auto audios = probe.streamsOfType("audio");
    ASSERT_EQ(videos.size(), 1);
    ASSERT_EQ(audios.size(), 1);
    EXPECT_NEAR(videos.first().startTime + videos.first().duration, audios.first().startTime + audios.first().duration,
                0.1);
    if (!c.mediaWrittenOver)
        EXPECT_EQ(mediaprobe::decodeErrors(path).toStdString(), "");
    EXPECT_FALSE(mediaprobe::decodePicture(path, probe.duration / 2, videos.first().width, videos.first().height).isNull());

    // Nothing of the media was written over: every fragment's data, the
    // damaged ones' included, is where the damage left it, byte for byte
    // (data the damage wrote over is compared where it was).
    const QByteArray recovered = bytesOf(path);
    const QByteArray original = bytesOf(*s_fixture);
    ASSERT_GE(recovered.size(), damaged.size());
    for (const FragmentRef& fragment : fragments) {
        const qsizetype size = qsizetype(fragment.mdat.payloadSize());
        const QByteArray data = original.mid(qsizetype(fragment.mdat.payloadOffset()), size);
        qsizetype at = damaged.indexOf(data, qsizetype(fragment.mdat.payloadOffset()));
        if (at < 0 && c.mediaWrittenOver)
            at = qsizetype(fragment.mdat.payloadOffset());
        ASSERT_GE(at, 0) << "the data at " << fragment.mdat.payloadOffset();
        EXPECT_TRUE(recovered.mid(at, size) == damaged.mid(at, size)) << "the data at " << at;
    }

    // Once is enough; again changes nothing.
    const QByteArray hash = fileHash(path);
    EXPECT_EQ(Mp4Recovery::recover(path).outcome, RecoveryResult::Outcome::AlreadyFinished);
    EXPECT_EQ(fileHash(path), hash);
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, DamagedFragments,
    ::testing::Values(
        DamageCase{"first_header", [](const QString& p, const auto& f) { breakHeader(p, f.front()); }, 1},
        DamageCase{"first_header_size", [](const QString& p, const auto& f) { flipBit(p, qint64(f.front().moof.offset), 6); }, 1},
        DamageCase{"middle_header", [](const QString& p, const auto& f) { breakHeader(p, f[f.size() / 2]); }, 1},
        DamageCase{"middle_data_type", [](const QString& p, const auto& f) { flipBit(p, qint64(f[f.size() / 2].mdat.offset + 4), 0); }, 0},
        DamageCase{"middle_data_size", [](const QString& p, const auto& f) { growData(p, f[1], f[2]); }, 1},
        DamageCase{"two_headers", [](const QString& p, const auto& f) {
                       breakHeader(p, f[1]);
                       breakHeader(p, f[3]);
                   }, 2},
        DamageCase{"last_header", [](const QString& p, const auto& f) { breakHeader(p, f.back()); }, 1},
        DamageCase{"stray_bytes_between_fragments", [](const QString& p, const auto& f) { insertBytes(p, f[2]); }, 0},
        DamageCase{"stray_bytes_before_the_first_fragment", [](const QString& p, const auto& f) { insertBytes(p, f[0]); }, 0},
        // Zeros: a box header of size 0 would run to the end of the file.
        DamageCase{"zeros_after_the_last_fragment", [](const QString& p, const auto&) { zeroBytes(p, QFileInfo(p).size(), 8192); }, 0},
        DamageCase{"zero_bytes_between_fragments", [](const QString& p, const auto& f) { insertBytes(p, f[2], QByteArray(4, '\0')); }, 0},
        DamageCase{"zeroed_block_of_a_header", [](const QString& p, const auto& f) { zeroBytes(p, qint64(f[2].moof.offset), 4096, true); }, 1, true},
        // A crash in the recovery itself, once the index was written after the damage.
        DamageCase{"middle_header_index_written", [](const QString& p, const auto& f) {
                       breakHeader(p, f[f.size() / 2]);
                       overwrite(p, QFileInfo(p).size(), regularIndexFor(p, layoutOf(p)));
                   }, 1}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(Recovery, AFileWhoseEveryFragmentIsDamagedIsKeptAsItIs)
{
    LiveRecording recording(homePath("all-damaged-source.mp4"), 3.2);
    recording.feedUntil(3.2);
    const QString path = recording.snapshot("all-damaged.mp4");
    recording.finish();
    for (const FragmentRef& fragment : layoutOf(path).fragments)
        breakHeader(path, fragment);
    const QByteArray hash = fileHash(path);

    const RecoveryResult result = Mp4Recovery::recover(path);
    EXPECT_EQ(result.outcome, RecoveryResult::Outcome::Failed);
    EXPECT_FALSE(result.error.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(fileHash(path), hash);
}

// A sample description that a player refuses (no entry) while the
// fragments read: the finished file would not open, so the finish is
// undone, byte for byte, and the file stays unfinished for the next try.
TEST(Recovery, AFinishThatWouldNotPlayIsUndoneAndCanBeTriedAgain)
{
    LiveRecording recording(homePath("refused-source.mp4"), 3 * kFragmentSeconds + 0.2);
    recording.feedUntil(3 * kFragmentSeconds + 0.2);
    const QString path = recording.snapshot("refused.mp4");
    recording.finish();
    ASSERT_LT(quint64(bytesOf(path).indexOf("stsd")), layoutOf(path).initialIndex.end());
    const QByteArray entries = synthetic::refuseSampleDescription(path);
    ASSERT_EQ(entries.size(), 4);
    const QByteArray hash = fileHash(path);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const RecoveryResult result = Mp4Recovery::recover(path);
        EXPECT_EQ(result.outcome, RecoveryResult::Outcome::Failed);
        EXPECT_TRUE(result.error.contains("would not play")) << result.error.toStdString();
        EXPECT_EQ(fileHash(path), hash);
        EXPECT_TRUE(Mp4Recovery::isUnfinished(path));
    }
    // Mended, it is finished as any other.
    synthetic::mendSampleDescription(path, entries);
    const RecoveryResult result = Mp4Recovery::recover(path);
    ASSERT_EQ(result.outcome, RecoveryResult::Outcome::Recovered) << result.error.toStdString();
    expectRegularRecording(path, 3 * kFragmentSeconds - 0.1);
}

TEST(Recovery, AFileWithoutACompleteFragmentHoldsNothingAndIsRemoved)
{
    LiveRecording recording(homePath("early.mp4"), 0.5);
    recording.feedUntil(0.2); // the header only: no fragment cut yet
    const QString copy = recording.snapshot("early-crash.mp4");
    EXPECT_EQ(mediaprobe::countTopLevelBoxes(copy, "moof"), 0);
    EXPECT_TRUE(Mp4Recovery::isUnfinished(copy));
    EXPECT_EQ(Mp4Recovery::recover(copy).outcome, RecoveryResult::Outcome::NothingRecorded);
    EXPECT_FALSE(QFileInfo::exists(copy));
    recording.finish();
}

TEST(Recovery, RefusesWhatIsNotOursAndChangesNothing)
{
    const QString plain = homePath("other.mp4");
    const QString fragmented = homePath("other-fragmented.mp4");
    ASSERT_FALSE(mediaprobe::run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2",
                                            "-c:v", "libx264", "-preset", "ultrafast", plain})
                     .isNull());
    ASSERT_FALSE(mediaprobe::run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2",
                                            "-c:v", "libx264", "-preset", "ultrafast", "-movflags",
                                            "frag_keyframe+empty_moov", fragmented})
                     .isNull());
    const QString text = homePath("notes.mp4");
    testfiles::writeFile(text, "not a video at all");
    const QString empty = homePath("empty.mp4");
    testfiles::writeFile(empty, "");
    const QString folder = homePath("folder.mp4");
    QDir().mkpath(folder);

    for (const QString& path : {plain, fragmented, text, empty, folder}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray hash = fileHash(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        EXPECT_FALSE(Mp4Recovery::isUnfinished(path));
        EXPECT_FALSE(Mp4Recovery::isOurs(path));
        const RecoveryResult result = Mp4Recovery::recover(path);
        EXPECT_EQ(result.outcome, RecoveryResult::Outcome::NotOurs);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(fileHash(path), hash);
        EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    }
    EXPECT_TRUE(Mp4Recovery::findUnfinished(testenv::home()).isEmpty());
}

TEST(Recovery, AFileThatIsBeingWrittenIsLeftAlone)
{
    LiveRecording recording(homePath("busy.mp4"), 3.0);
    recording.feedUntil(2.0);
    waitUntilQuiet(recording.path());
    const QByteArray hash = fileHash(recording.path());
    EXPECT_EQ(Mp4Recovery::recover(recording.path()).outcome, RecoveryResult::Outcome::InUse);
    EXPECT_EQ(fileHash(recording.path()), hash);
    recording.feedUntil(3.0);
    ASSERT_TRUE(recording.finish().first);
    expectRegularRecording(recording.path(), 2.9);
}

TEST(Recovery, FindsOnlyUnfinishedFilesOfOursInTheFolderItself)
{
    const QString folder = homePath("Movies");
    QDir().mkpath(folder + "/inner");
    LiveRecording recording(folder + "/Screen Capture 1.mp4", 2.5);
    recording.feedUntil(2.5);
    waitUntilQuiet(recording.path());
    ASSERT_TRUE(QFile::copy(recording.path(), folder + "/Screen Capture 2.mp4"));
    ASSERT_TRUE(QFile::copy(recording.path(), folder + "/inner/Screen Capture 3.mp4"));
    ASSERT_TRUE(recording.finish().first); // Screen Capture 1 is finished
    testfiles::writeFile(folder + "/Screen Capture 4.mp4", "foreign");

    platform::AudioFileWriter track;
    ASSERT_TRUE(track.open(folder + "/Screen Capture 5.m4a", {}));
    const auto chunk = synthetic::sineChunk(44100, 2, 44100 * 2, 1000, 0);
    ASSERT_TRUE(track.append(synthetic::audioBuffer(chunk, synthetic::captureOrigin())));
    waitUntilQuiet(folder + "/Screen Capture 5.m4a");
    ASSERT_TRUE(QFile::copy(folder + "/Screen Capture 5.m4a", folder + "/Screen Capture 6.m4a"));

    EXPECT_EQ(Mp4Recovery::findUnfinished(folder),
              (QStringList{folder + "/Screen Capture 2.mp4", folder + "/Screen Capture 5.m4a",
                           folder + "/Screen Capture 6.m4a"}));
    track.finish();
    EXPECT_EQ(Mp4Recovery::findUnfinished(folder),
              (QStringList{folder + "/Screen Capture 2.mp4", folder + "/Screen Capture 6.m4a"}));
}

// --- The microphone track at the next launch -----------------------------------------

void expectMerged(const QString& recording)
{
    SCOPED_TRACE(recording.toStdString());
    const mediaprobe::ProbeResult probe = mediaprobe::probe(recording);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    ASSERT_EQ(probe.streamsOfType("video").size(), 1);
    ASSERT_EQ(probe.streamsOfType("audio").size(), 1);
    const mediaprobe::StreamInfo audio = probe.streamsOfType("audio").first();
    const auto samples = mediaprobe::decodeAudio(recording, audio.sampleRate, audio.channels);
    EXPECT_GT(mediaprobe::toneAmplitude(samples.data, samples.channels, 0, audio.sampleRate, 440), 0.3);
    EXPECT_GT(mediaprobe::toneAmplitude(samples.data, samples.channels, 0, audio.sampleRate, 1000), 0.3);
    EXPECT_EQ(mediaprobe::decodeErrors(recording).toStdString(), "");
}

TEST(RecordingRecovery, AMicrophoneTrackLeftByACrashIsMergedAtTheNextLaunch)
{
    const QString folder = homePath("Movies");
    QDir().mkpath(folder);
    makeRecordingWithTrack(folder, "Screen Capture 1", false); // crashed while recording
    makeRecordingWithTrack(folder, "Screen Capture 2", true);  // crashed before the merge
    ASSERT_FALSE(HasFatalFailure());
    // A merged recording is no recording of ours: a track left beside it is not merged twice.
    ASSERT_TRUE(QFile::copy(folder + "/Screen Capture 2.m4a", folder + "/Screen Capture 3.m4a"));
    ASSERT_FALSE(mediaprobe::run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t",
                                            "1", "-c:v", "libx264", "-preset", "ultrafast", folder + "/Screen Capture 3.mp4"})
                     .isNull());
    const QByteArray foreign = fileHash(folder + "/Screen Capture 3.mp4");

    const std::vector<RecordingRecovery::Recovered> results = RecordingRecovery::recoverFolder(folder);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].recording.path, folder + "/Screen Capture 1.mp4");
    EXPECT_EQ(results[0].recording.outcome, RecoveryResult::Outcome::Recovered);
    EXPECT_EQ(results[0].track.outcome, RecoveryResult::Outcome::Recovered);
    EXPECT_EQ(results[1].recording.path, folder + "/Screen Capture 2.mp4");
    EXPECT_EQ(results[1].recording.outcome, RecoveryResult::Outcome::AlreadyFinished);
    for (const auto& r : results) {
        EXPECT_TRUE(r.microphoneMerged) << r.mergeError.toStdString();
        EXPECT_TRUE(r.changedAnything());
        EXPECT_EQ(r.microphoneTrack, RecordingRecovery::microphoneTrackPath(r.recording.path));
        EXPECT_FALSE(QFileInfo::exists(r.microphoneTrack));
        expectMerged(r.recording.path);
    }
    EXPECT_NEAR(mediaprobe::probe(folder + "/Screen Capture 1.mp4").duration, results[0].recording.seconds, 0.1);
    EXPECT_EQ(fileHash(folder + "/Screen Capture 3.mp4"), foreign);
    EXPECT_TRUE(QFileInfo::exists(folder + "/Screen Capture 3.m4a"));
    // A second launch finds nothing more to do.
    EXPECT_TRUE(RecordingRecovery::recoverFolder(folder).empty());
}

// The microphone track began before the recording's first frame, as its
// recorder starts first: merged at the next launch, a click on the track
// lies where it was heard, not later by the track's lead.
TEST(RecordingRecovery, TheMergeAtTheNextLaunchLinesTheTrackUpWithTheRecording)
{
    const QString folder = homePath("Lined up");
    QDir().mkpath(folder);
    const QString path = folder + "/Screen Capture 1.mp4";
    const QString trackPath = RecordingRecovery::microphoneTrackPath(path);
    const std::int64_t origin = synthetic::captureOrigin().nanoseconds();
    constexpr std::int64_t kLeadNs = 300'000'000;  // the track's start before the first frame
    constexpr std::int64_t kClickNs = 1'000'000'000; // after the first frame
    {
        LiveRecording recording(homePath("lined-up.mp4"), 2.5, std::nullopt);
        recording.feedUntil(2.5);
        platform::AudioFileWriter track;
        ASSERT_TRUE(track.open(homePath("lined-up.m4a"), {}));
        for (int i = 0; i < 140; ++i) {
            const std::int64_t at = origin - kLeadNs + i * 20'000'000LL;
            auto chunk = synthetic::sineChunk(48000, 2, 960, 1000, std::int64_t(i) * 960,
                                              at >= origin + kClickNs && at < origin + kClickNs + 60'000'000 ? 0.5f
                                                                                                              : 0.0f);
            ASSERT_TRUE(track.append(synthetic::audioBuffer(chunk, MediaTime::fromNanoseconds(at))));
        }
        waitUntilQuiet(recording.path());
        waitUntilQuiet(homePath("lined-up.m4a"));
        // Both as a crash while recording leaves them.
        ASSERT_TRUE(QFile::copy(recording.path(), path));
        ASSERT_TRUE(QFile::copy(homePath("lined-up.m4a"), trackPath));
        track.finish();
        recording.finish();
    }
    EXPECT_EQ(Mp4Recovery::captureZero(path), std::optional<std::int64_t>(origin));
    EXPECT_EQ(Mp4Recovery::captureZero(trackPath), std::optional<std::int64_t>(origin - kLeadNs));

    const RecordingRecovery::Recovered recovered = RecordingRecovery::recoverRecording(path);
    ASSERT_TRUE(recovered.microphoneMerged) << recovered.mergeError.toStdString();
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    ASSERT_TRUE(probe.ok) << probe.error.toStdString();
    ASSERT_EQ(probe.streamsOfType("audio").size(), 1);
    const auto audio = probe.streamsOfType("audio").first();
    const auto samples = mediaprobe::decodeAudio(path, audio.sampleRate, audio.channels);
    std::size_t first = 0;
    while (first < samples.data.size() && std::abs(samples.data[first]) < 0.1f)
        ++first;
    ASSERT_LT(first, samples.data.size()) << "the click is missing";
    const double clickSeconds = double(first / std::size_t(samples.channels)) / audio.sampleRate;
    EXPECT_NEAR(clickSeconds, kClickNs / 1e9, 0.025);
}

// --- A disk that fills up ----------------------------------------------------------------

// A small file system of the test's own (tmpfs), unmounted when done. Needs
// the right to mount (root here); without it the test is skipped.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder, const QByteArray& size)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, ("size=" + size).constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Busy frames that no encoder can make small: noise, a few of them in turn.
std::vector<std::shared_ptr<platform::VideoFrame>> noiseFrames(int width, int height, int count)
{
    std::mt19937 random(7);
    std::vector<std::shared_ptr<platform::VideoFrame>> frames;
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_shared<platform::VideoFrame>();
        frame->width = width;
        frame->height = height;
        frame->stride = width * 4;
        frame->pixels.resize(std::size_t(frame->stride) * height);
        for (auto& byte : frame->pixels)
            byte = std::uint8_t(random());
        frames.push_back(frame);
    }
    return frames;
}

class StepsReports : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap& info) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
        reasons.push_back(info.value(kAVRecorderErrorDomainKey).toString());
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString& path,
                                                       const platform::Error* error) override
    {
        std::lock_guard lock(mutex);
        finishedPath = path;
        finishError = error ? std::optional(*error) : std::nullopt;
        finished = true;
        changed.notify_all();
    }
    bool waitForFinish()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return finished; });
    }
    std::mutex mutex; // guards everything below
    std::condition_variable changed;
    std::vector<qint64> statuses;
    std::vector<QString> reasons;
    bool finished = false;
    QString finishedPath;
    std::optional<platform::Error> finishError;
};

TEST(CrashSafeWriting, A1080pRecordingIntoAFolderThatFillsUpKeepsEverythingUpToTheFailure)
{
    const QString folder = homePath("small-disk");
    SmallDisk disk(folder, "6m");
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a small file system here";

    ZTAVRecorder recorder;
    StepsReports reports;
    recorder.setDelegate(&reports);
    platform::SerialQueue queue("test.capture.queue");
    std::shared_ptr<ZTAVWritter> writer;
    CaptureWritingSteps steps(
        &recorder, queue,
        [](const platform::SampleBuffer& buffer, bool isVideo, bool) -> std::optional<CaptureWritingSteps::WriterParameters> {
            if (isVideo)
                return std::nullopt;
            return CaptureWritingSteps::WriterParameters{1920, 1080, buffer.streamDescription().channelsPerFrame,
                                                         buffer.streamDescription().sampleRate};
        },
        [&writer](const QString& path, int w, int h, qint32 channels, double rate) {
            writer = ZTAVVideoWritter::initWithOutputFilePath(path, w, h, channels, rate);
            return writer;
        });
    const QString path = folder + "/Screen Capture 1.mp4";
    steps.beginRecording(QUrl::fromLocalFile(path));
    steps.setNoAudio(false);

    // Up to 20 s of 1080p30 with sound, fed as the writer takes it, until the
    // disk is full.
    const auto frames = noiseFrames(1920, 1080, 4);
    const std::int64_t origin = synthetic::captureOrigin().nanoseconds();
    double fedSeconds = 0.0;
    bool failed = false;
    queue.sync([&] {
        std::int64_t audioFrame = 0;
        for (int i = 0; i < 600 && !failed; ++i) {
            const std::int64_t at = origin + std::int64_t(i) * 1'000'000'000LL / 30;
            for (; audioFrame * 1'000'000'000LL / 48000 < (i + 1) * 1'000'000'000LL / 30; audioFrame += 1600) {
                const auto chunk = synthetic::sineChunk(48000, 2, 1600, 440, audioFrame);
                steps.processSampleBuffer(
                    synthetic::audioBuffer(chunk, MediaTime::fromNanoseconds(origin + audioFrame * 1'000'000'000LL / 48000)),
                    false);
            }
            for (int w = 0; w < 20000 && writer && writer->isRecording() && !writer->isReadyForMoreMediaData(true); ++w)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto frame = std::make_shared<platform::VideoFrame>(*frames[std::size_t(i) % frames.size()]);
            frame->sequenceNumber = std::uint64_t(i) + 1;
            steps.processSampleBuffer(synthetic::videoBuffer(frame, MediaTime::fromNanoseconds(at), 30.0), true);
            std::lock_guard lock(reports.mutex);
            failed = std::find(reports.statuses.begin(), reports.statuses.end(), statusCode(RecorderStatus::WriterError))
                     != reports.statuses.end();
            if (!failed)
                fedSeconds = (i + 1) / 30.0;
        }
    });
    ASSERT_TRUE(failed) << "the disk never filled up";
    {
        std::lock_guard lock(reports.mutex);
        EXPECT_EQ(reports.reasons.back(), kAVRecorderErrorWriteBufferDataFailed);
    }
    steps.stopWriting();
    ASSERT_TRUE(reports.waitForFinish());
    {
        std::lock_guard lock(reports.mutex);
        EXPECT_EQ(reports.finishedPath, path);
        ASSERT_TRUE(reports.finishError);
        EXPECT_EQ(reports.finishError->code, RecorderFinishError::StoppedEarly);
        EXPECT_FALSE(reports.finishError->localizedDescription().isEmpty());
    }
    // Everything before the failure: all but the fragment that did not fit,
    // and what the writer's queue and the encoder still held.
    EXPECT_GT(fedSeconds, kFragmentSeconds + 1.0);
    expectRegularRecording(path, fedSeconds - kFragmentSeconds - 1.0);
    const auto [video, audio] = streamDurations(path);
    EXPECT_NEAR(audio, video, 0.1);
    EXPECT_EQ(mediaprobe::probe(path).streamsOfType("video").first().width, 1920);
    // The room kept for the index while writing is given back.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_LT(qint64(info.st_blocks) * 512, qint64(info.st_size) + 64 * 1024);
}

} // namespace
