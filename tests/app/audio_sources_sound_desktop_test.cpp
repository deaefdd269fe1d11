// The sound a recording takes, through the real program on the test desktop,
// chosen as a user chooses it (the main window's audio-input menu, the
// desktop's own choice of microphone): the level meters show the level of
// what is recorded for each choice, measured against tones of known level
// (a microphone of the test's own, a tone played to the default output), and
// a microphone changed while the program runs is the one a recording of
// both sources takes, without a restart.

#include "app/CameraRecordWindow.h"
#include "recording/audio/AudioKextManager.h"
#include "region/LevelIndicator.h"
#include "region/RegionRecordPanelGeometry.h"
#include "shared/UserDefaultHelpers.h"
#include "support/RegionShellDesktop.h"
#include "support/ScreenReader.h"
#include "support/ToneSink.h"

#include <QFileInfo>

#include <cmath>
#include <optional>

namespace {

using namespace shelltest;

// The audio-input menu's rows.
enum Source : qint64 { NoSound = 0, SystemSound = 1, Microphone = 2, Both = 3 };

QString pactl(const QStringList& arguments)
{
    return run(QStringLiteral("pactl"), arguments);
}

// Chooses the desktop's default input for the life of the object, as the
// desktop's sound settings do, and gives the test desktop's "Mic" back.
class DefaultInput {
public:
    explicit DefaultInput(const QString& name) { choose(name); }
    ~DefaultInput() { choose(QStringLiteral("Mic")); }
    DefaultInput(const DefaultInput&) = delete;
    DefaultInput& operator=(const DefaultInput&) = delete;

    static bool choose(const QString& name)
    {
        pactl({QStringLiteral("set-default-source"), name});
        // PipeWire's server reports the new default a moment later.
        return waitUntil([&] { return pactl({QStringLiteral("get-default-source")}) == name; }, 5000);
    }
};

// The root-window colour of each point, read from one picture.
class ScreenShot {
public:
    explicit ScreenShot(const QPoint& anyPixel) { m_picture = testenv::rootPicture(anyPixel, &m_origin); }
    QColor at(const QPoint& pixel) const { return m_picture.pixelColor(pixel - m_origin); }
    const QImage& picture() const { return m_picture; }
    QPoint origin() const { return m_origin; }

private:
    QImage m_picture;
    QPoint m_origin;
};

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The RMS of a sine of that amplitude.
double rms(double amplitude)
{
    return amplitude / std::sqrt(2.0);
}

// The level the program reports for a sound of that RMS in every channel:
// 20 for full scale, in proportion below.
double reportedLevel(double rootMeanSquare)
{
    return 20.0 * rootMeanSquare;
}

// Segments the recording panel's meter lights for a level.
int panelSegments(double level)
{
    const double value = RegionRecordPanelGeometry::levelMeterValue(level, 1.0);
    return int(std::lround(std::clamp(value, 0.0, 1.0) * LevelIndicator::kSegments));
}

// Segments the webcam window's meter lights for a level.
int webcamSegments(double level)
{
    constexpr double kMaximum = 20; // the window's meter: 20 segments, 0 to 20
    const double value = CameraRecordWindow::levelMeterValue(float(level), kMaximum);
    return int(std::ceil(value - 1e-6));
}

// The lit segments of the webcam window's meter, read from the screen: the
// row of the window that shows the most of the meter's colours runs through
// it, and each lit segment is a run of lit colour along it.
int webcamMeterSegments(const QRect& window)
{
    const ScreenShot shot(window.center());
    const QColor unlit(0xdd, 0xe0, 0xe5);
    const QColor litColours[] = {QColor(0x30, 0xa4, 0x6c), QColor(0xf0, 0xa2, 0x02), QColor(0xe5, 0x48, 0x4d)};
    const auto isLit = [&](const QColor& c) {
        return std::any_of(std::begin(litColours), std::end(litColours), [&](const QColor& l) { return near(c, l); });
    };
    int bestRow = -1;
    int bestCount = 0;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        int count = 0;
        for (int x = window.left(); x <= window.right(); ++x) {
            const QColor c = shot.at(QPoint(x, y));
            count += near(c, unlit, 6) || isLit(c);
        }
        if (count > bestCount) {
            bestCount = count;
            bestRow = y;
        }
    }
    int runs = 0;
    bool inRun = false;
    for (int x = window.left(); x <= window.right() && bestRow >= 0; ++x) {
        const bool lit = isLit(shot.at(QPoint(x, bestRow)));
        runs += lit && !inRun;
        inRun = lit;
    }
    return runs;
}

class AudioSourcesShell : public RegionShellDesktopTest {
protected:
    void SetUp() override
    {
        RegionShellDesktopTest::SetUp();
        AppSettings::setBoolShowCountdonwBeforeRecording(false);
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setSelectedAudioDevice(NoSound);
        provideVirtualDevice();
        // The toolbar's buttons are found as a screen reader finds them.
        m_environment.append({QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")});
    }

    ShellProgram& launchWithReader()
    {
        ShellProgram& program = launch();
        m_reader = std::make_unique<ScreenReader>(program.pid());
        return program;
    }

    static double px(double points) { return points * displayScale(QStringLiteral("DUMMY0")); }

    // Where a button of the program's windows is (root pixels); empty when
    // none shows.
    QRect buttonFrame(const QString& title)
    {
        QRect frame;
        waitUntil([&] { return !(frame = m_reader->frameOf(QStringLiteral("push button"), title)).isEmpty(); }, 10000);
        return frame;
    }

    // The audio-input menu of the main window's toolbar, and its row.
    void chooseAudioSource(Source source)
    {
        const QRect button = buttonFrame(QStringLiteral("  ") + text("Options:RecordingAudioInput"));
        ASSERT_FALSE(button.isEmpty()) << "no audio-input button";
        QString popup;
        for (int attempt = 0; attempt < 3 && popup.isEmpty(); ++attempt) {
            m_program->activate(m_program->mainWindow());
            m_program->clickAt(button.center());
            popup = m_program->waitForPopup(2000);
        }
        ASSERT_FALSE(popup.isEmpty()) << "no audio-input menu";
        m_program->click(popup, m_program->windowSize(popup).width() / 2,
                         scaled(kFirstMenuRowY + int(source) * kMenuRowHeight));
        ASSERT_TRUE(waitUntil([&] { return !m_program->visibleWindows().contains(popup); }, 5000));
    }

    // A whole-display recording from the record menu; the panel's toolbar
    // once the recording runs.
    QString recordTheDisplay(Source source)
    {
        const qint64 mark = m_program->logMark();
        openRecordMenuAndChoose(1);
        EXPECT_TRUE(m_program->waitForRecordingToRun(mark)) << "the recording did not start";
        const QSizeF size = RegionRecordPanelGeometry::toolbarLayoutForAudio(
                                RegionRecordPanelGeometry::baseToolbarLayout(), true, source)
                                .size;
        QString toolbar;
        pumpUntil(
            [&] {
                for (const QString& window : m_program->visibleWindows()) {
                    const QRect geometry = m_program->windowGeometry(window);
                    if (geometry.height() == std::lround(px(size.height()))
                        && geometry.width() == std::lround(px(size.width())))
                        toolbar = window;
                }
                return !toolbar.isEmpty();
            },
            10000);
        EXPECT_FALSE(toolbar.isEmpty()) << "no recording toolbar";
        pumpFor(300);
        return toolbar;
    }

    // The lit segments of the toolbar's level meter.
    int meterSegments(const QString& toolbar, Source source)
    {
        const QRect bar = m_program->windowGeometry(toolbar);
        const QRectF meter = RegionRecordPanelGeometry::toolbarLayoutForAudio(
                                 RegionRecordPanelGeometry::baseToolbarLayout(), true, source)
                                 .meter;
        const double gap = 2;
        const double width = (meter.width() - gap * (LevelIndicator::kSegments - 1)) / LevelIndicator::kSegments;
        const ScreenShot shot(bar.center());
        const QColor unlit(0xc9, 0xcd, 0xd3);
        int lit = 0;
        for (int i = 0; i < LevelIndicator::kSegments; ++i) {
            const QPointF centre(meter.left() + i * (width + gap) + width / 2, meter.center().y());
            if (!near(shot.at(bar.topLeft() + QPoint(int(px(centre.x())), int(px(centre.y())))), unlit))
                ++lit;
        }
        return lit;
    }

    // Waits until the meter shows `expected` segments for a second on end;
    // what it showed last otherwise.
    int settledSegments(const std::function<int()>& read, int expected)
    {
        int shown = -1;
        int steady = 0;
        pumpUntil(
            [&] {
                const int now = read();
                steady = now == shown ? steady + 1 : 0;
                shown = now;
                return shown == expected && steady >= 5;
            },
            8000);
        return shown;
    }

    void stopAndWaitForTheFile(int recordings)
    {
        const qint64 mark = m_program->logMark();
        m_program->keys({QStringLiteral("alt+t")});
        EXPECT_TRUE(m_program->waitForLog(QStringLiteral("Did Finish Recording"), mark, 20000));
        EXPECT_EQ(waitForRecordings(recordings).size(), recordings);
    }

    // The amplitude of a tone in the newest recording's first channel, over
    // its second half but the very end: the tone played as system sound
    // begins a moment after the recording.
    static double toneInNewestRecording(const QList<StoredEntry>& listed, double frequency)
    {
        const mediaprobe::Samples sound = mediaprobe::decodeAudio(listed.first().path, 48000, 2);
        const int frames = sound.frameCount();
        if (frames < 48000)
            return -1;
        const auto at = [&](int frame) { return sound.data.begin() + std::ptrdiff_t(frame) * 2; };
        const std::vector<float> part(at(frames / 2), at(frames - frames / 10));
        return mediaprobe::toneAmplitude(part, 2, 0, 48000, frequency);
    }

    std::unique_ptr<ScreenReader> m_reader;
};

} // namespace

// Each choice of the audio-input menu, made while the program runs: the
// panel's meter shows the level of the microphone alone, of the system sound
// alone, and of the two together as the recording mixes them (their powers
// add up), and the file holds the tones at those levels. The tones are quiet
// enough that the meter does not reach its top.
TEST_F(AudioSourcesShell, TheLevelMeterShowsTheLevelOfWhatEachChoiceRecords)
{
    // The microphone's tone and the one played as system sound, in both channels.
    const testenv::Tone voice{660.0, 0.0077, 2};
    const testenv::Tone music{440.0, 0.0044, 2};
    const testenv::ToneMicrophone microphone(QStringLiteral("MeterMic"), voice);
    ASSERT_TRUE(microphone.ok());
    const DefaultInput input(microphone.name());
    ShellProgram& program = launchWithReader();

    struct Case {
        Source source;
        double rootMeanSquare; // of what is recorded
    };
    const Case cases[] = {
        {Microphone, rms(voice.amplitude)},
        {SystemSound, rms(music.amplitude)},
        {Both, std::hypot(rms(voice.amplitude), rms(music.amplitude))},
    };
    int recordings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        chooseAudioSource(c.source);
        const QString toolbar = recordTheDisplay(c.source);
        ASSERT_FALSE(toolbar.isEmpty());
        std::optional<testenv::TonePlayback> played;
        if (c.source != Microphone) {
            // Played where the user's programs play: the default output.
            EXPECT_EQ(defaultSink(), kVirtualDevice);
            played.emplace(QString(), music);
            ASSERT_TRUE(played->started());
        }
        const int expected = panelSegments(reportedLevel(c.rootMeanSquare));
        ASSERT_LT(expected, LevelIndicator::kSegments - 2); // below the meter's top
        EXPECT_EQ(settledSegments([&] { return meterSegments(toolbar, c.source); }, expected), expected);
        pumpFor(3000);
        stopAndWaitForTheFile(++recordings);
        played.reset();

        const QList<StoredEntry> listed = waitForRecordings(recordings);
        ASSERT_FALSE(listed.isEmpty());
        const double voiceHeard = toneInNewestRecording(listed, voice.frequency);
        const double musicHeard = toneInNewestRecording(listed, music.frequency);
        const bool hasVoice = c.source != SystemSound;
        const bool hasMusic = c.source != Microphone;
        EXPECT_NEAR(voiceHeard, hasVoice ? voice.amplitude : 0.0, voice.amplitude * 0.25);
        EXPECT_NEAR(musicHeard, hasMusic ? music.amplitude : 0.0, music.amplitude * 0.25);
    }
    EXPECT_EQ(quitWithSignal(), 0);
}

// A microphone chosen in the desktop's sound settings while the program
// runs, after the aggregate device was made for another one at an earlier
// run: choosing both sources makes the devices again as they are now, asks
// for no restart, and the recording holds the new microphone's sound.
TEST_F(AudioSourcesShell, AMicrophoneChosenWhileTheProgramRunsIsRecordedWithBothSourcesWithoutARestart)
{
    ASSERT_TRUE(AudioKextManager::activateSVAD());
    const auto record = AudioKextManager::createAggregateDevice();
    ASSERT_TRUE(record.has_value());
    ZTUserDefaultSetValue_Object(QVariant(*record), QStringLiteral("OldAggregateSubDeivceUIDs"));
    ShellProgram& program = launchWithReader();
    const qint64 mark = program.logMark();

    const testenv::Tone voice{660.0, 0.5, 2};
    const testenv::ToneMicrophone headset(QStringLiteral("HeadsetMic"), voice);
    ASSERT_TRUE(headset.ok());
    const DefaultInput input(headset.name());
    chooseAudioSource(Both);
    ASSERT_FALSE(recordTheDisplay(Both).isEmpty());
    pumpFor(3000);
    stopAndWaitForTheFile(1);
    EXPECT_FALSE(program.logSince(mark).contains(QStringLiteral("alert: "))) << program.logSince(mark).toStdString();

    const QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_NEAR(toneInNewestRecording(listed, voice.frequency), voice.amplitude, 0.1) << "the new microphone";
    EXPECT_LT(toneInNewestRecording(listed, 1000.0), 0.02) << "the microphone before it";
    EXPECT_EQ(quitWithSignal(), 0);
}

// A webcam recording of both sources keeps the microphone in a track of its
// own: the webcam window's meter shows that microphone, not only the (here
// silent) system sound.
TEST_F(AudioSourcesShell, TheWebcamWindowsMeterShowsTheMicrophoneOfARecordingOfBothSources)
{
    m_environment.append({QStringLiteral("REELWRIGHT_SYNTHETIC_CAMERA"), QStringLiteral("1")});
    // Half-way through a segment of the meter.
    const testenv::Tone voice{660.0, 0.0295, 2};
    const testenv::ToneMicrophone microphone(QStringLiteral("WebcamMic"), voice);
    ASSERT_TRUE(microphone.ok());
    const DefaultInput input(microphone.name());
    AppSettings::setSelectedAudioDevice(Both);
    ShellProgram& program = launchWithReader();
    const QString webcam = openWebcamWindow();
    ASSERT_FALSE(webcam.isEmpty()) << "no webcam window";
    const QRect start = buttonFrame(text("Button:Start"));
    const QRect stop = buttonFrame(text("Button:Stop"));
    ASSERT_FALSE(start.isEmpty()) << "no Start button";
    ASSERT_FALSE(stop.isEmpty()) << "no Stop button";
    const qint64 mark = program.logMark();
    const QStringList before = program.visibleWindows();
    program.clickAt(start.center());
    confirmReadySheet(before);
    ASSERT_TRUE(program.waitForRecordingToRun(mark));

    const int expected = webcamSegments(reportedLevel(rms(voice.amplitude)));
    ASSERT_LT(expected, 17); // below the meter's top
    EXPECT_EQ(settledSegments([&] { return webcamMeterSegments(program.windowGeometry(webcam)); }, expected),
              expected);
    program.clickAt(stop.center());
    EXPECT_EQ(waitForRecordings(1).size(), 1);
    EXPECT_EQ(quitWithSignal(), 0);
}
