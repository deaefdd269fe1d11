#pragma once
// What the recording panel's desktop tests share: real region recordings on
// the test desktop (DUMMY0 at 0,0, 1920x1080 pixels, with a compositor),
// driven with xdotool as a user drives them, over the real recording
// coordinator. The region lies on a display of 960x540 points, so the tests
// hold on a desktop scaled up to 200 % (scripts/test.sh runs them there
// too): places on screen and in the video are the region's points times the
// scale, in device pixels. A stand-in for the main window starts each
// recording, then opens the panel, answers the panel's commands through the
// coordinator and clears the panel when a recording ends.
//
// A window of the test's own lies under the region in a known colour and
// counts the presses that reach it.
//
// Header-only. Main thread.

#include "platform/DispatchQueue.h"
#include "platform/WindowGeometry.h"
#include "recording/CameraPreviewView.h"
#include "recording/RecordManager.h"
#include "region/RegionRecordCameraView.h"
#include "annotation/RealtimeEditorBackView.h"
#include "region/RegionRecordPanel.h"
#include "shared/AppSettings.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/ZTButton.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "region/support/RegionDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>

namespace recordingpaneldesktop {

using namespace regiondesktop;

// The region, in DUMMY0's points (y up).
inline const QRectF kRegion(160, 170, 640, 360);
inline const QColor kBackdrop(40, 70, 110);

// Device pixels per point.
inline double scale()
{
    return displayNamed(QStringLiteral("DUMMY0")).scaleFactor;
}

// A length in points, in device pixels.
inline int px(double points)
{
    return static_cast<int>(std::lround(points * scale()));
}

inline QPoint px(const QPoint& points)
{
    return QPoint(px(points.x()), px(points.y()));
}

// The region in root pixels, and where Qt places windows over it.
inline QRect regionPixels()
{
    return platform::Displays::currentCoordinateSpace().pixelRectFromSpecRect(kRegion).toRect();
}

inline QRect regionQtRect()
{
    return platform::WindowGeometry::qtRectFromSpecRect(kRegion);
}

// Under the region, exactly there (not managed), in one colour.
class Backdrop : public QWidget {
public:
    Backdrop()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Room for the boundary around the region, not for the toolbar below it.
        setGeometry(regionQtRect().adjusted(-4, -4, 4, 4));
        show();
    }
    int presses = 0; // left
    int rightPresses = 0;
    int wheelTurns = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackdrop); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            ++presses;
        else if (event->button() == Qt::RightButton)
            ++rightPresses;
    }
    void wheelEvent(QWheelEvent*) override { ++wheelTurns; }
};

// What the main window does around the panel, over the real coordinator.
class MainWindowStandIn : public RegionRecordPanelDelegate, public RecorderManagerDelegate {
public:
    MainWindowStandIn() { manager.setDelegate(this); }
    ~MainWindowStandIn() override
    {
        panel.reset();
        manager.setDelegate(nullptr);
    }

    // The recording first; the panel only once it runs.
    bool start(const QString& path)
    {
        platform::Error error;
        if (!manager.startRegionRecord(QUrl::fromLocalFile(path), kRegion, false, &error)) {
            ADD_FAILURE() << error.localizedDescription().toStdString();
            return false;
        }
        started = true;
        panel = ShowUI::showRegionRecordPanel<RegionRecordPanel>(static_cast<RegionRecordPanelDelegate*>(this),
                                                                 kRegion.adjusted(-2, -2, 2, 2), false);
        return true;
    }
    void stopRecord()
    {
        if (panel) {
            panel->clear();
            panel.reset();
        }
        if (started && manager.currentRecordingState() != RecordingState::Stopped)
            manager.stopRecord();
    }

    bool RecordPanelCommandForHasUsableCameraDevices(RegionRecordPanel*) override
    {
        std::unique_ptr<QMenu> menu(manager.cameraDevicesMenu());
        return !menu->actions().isEmpty();
    }
    bool RecordPanelCurrentRecordStateIsPause() override { return manager.isPaused(); }
    void RecordPanelCommandForPauseRecord(RegionRecordPanel*) override { manager.pauseRecord(); }
    void RecordPanelCommandForResumeRecord(RegionRecordPanel*) override { manager.resumeRecord(); }
    void RecordPanelCommandForStopRecord(RegionRecordPanel*) override { stopRecord(); }
    void RecordPanel(RegionRecordPanel*, RegionRecordCameraView* view) override
    {
        QWidget* preview = manager.getCameraPreviewlayerWithCameraRect(QRectF(view->rect()));
        if (!preview)
            return;
        preview->setParent(view);
        preview->show();
        cameraPreview = static_cast<CameraPreviewView*>(preview);
        manager.startCameraCapturing();
    }
    void RecordPanelCmmandForCloseCamera(RegionRecordPanel*) override { manager.stopCameraCapturing(); }

    // A recording that ends, by the user or by itself, takes the panel down.
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl&, double, bool,
                                                        const platform::Error*) override
    {
        platform::MainQueue::async([this] {
            if (panel) {
                panel->clear();
                panel.reset();
            }
            ++finishes;
        });
    }

    RecordManager manager;
    std::unique_ptr<RegionRecordPanel> panel;
    QPointer<CameraPreviewView> cameraPreview;
    bool started = false;
    int finishes = 0; // main thread
};

inline bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline bool near(const std::vector<int>& rgb, const QColor& b, int tolerance = 24)
{
    return rgb.size() == 3 && near(QColor(rgb[0], rgb[1], rgb[2]), b, tolerance);
}

// The root pixel at a widget's centre.
inline QPoint centreOf(const QWidget* widget)
{
    return rootPixelOfQtPoint(widget->mapToGlobal(QRectF(widget->rect()).center()));
}

// xdotool while the event loop runs, so that every move of a drag reaches
// the windows one by one (a blocked loop would see them merged into one).
inline void xdotoolWhileSpinning(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(process.exitCode(), 0);
}

// A press at a, a drag to b in six steps and the release.
inline void dragThrough(const QPoint& a, const QPoint& b)
{
    QStringList drag = moveTo(a);
    drag << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.1");
    for (int i = 1; i <= 6; ++i)
        drag << moveTo(a + (b - a) * i / 6) << QStringLiteral("sleep") << QStringLiteral("0.05");
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotoolWhileSpinning(drag);
    spinFor(400);
}

inline void clickAt(const QPoint& p, int button = 1)
{
    xdotool(moveTo(p) << QStringLiteral("click") << QString::number(button));
}

// Pixels of a picture near a point that have a colour (within tolerance).
inline int pixelsNear(const mediaprobe::Picture& picture, const QPoint& centre, int radius,
                      const std::function<bool(int, int, int)>& matches)
{
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            const auto p = picture.pixel(x, y);
            if (p[0] >= 0 && matches(p[0], p[1], p[2]))
                ++count;
        }
    return count;
}

class RecordingPanelDesktop : public ::testing::Test {
protected:
    // `withSound`: the test also changes the sound server's devices; its
    // lock comes between the other two, in the order every test takes them.
    explicit RecordingPanelDesktop(bool withSound = false)
        : sound(withSound ? std::make_unique<testenv::DesktopLock>(QStringLiteral("sound")) : nullptr)
    {
    }

    void SetUp() override
    {
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setFPSName(QStringLiteral("30"));
        AppSettings::setSelectedAudioDevice(0);
        AppSettings::setBoolCaptureMouseCursor(true);
        AppSettings::setBoolShowMouseClickAnimation(true);
        AppSettings::setLeftMouseClickColor(ArchivedColor::fromRgba(1, 0, 0, 1));
        AppSettings::setMouseHotSpotSize(32);
        AppSettings::setCurrentScreenInfo(screenInfoOf(displayNamed(QStringLiteral("DUMMY0"))));
        folder = QDir(QDir::homePath()).filePath(QStringLiteral("Movies"));
        QDir().mkpath(folder);
        // The pointer off the region while the panel comes up.
        xdotool(moveTo(QPoint(1800, 100)));
        ASSERT_TRUE(spinUntil([&] { return backdrop.isVisible() && backdrop.windowHandle()->isExposed(); }));
    }
    void TearDown() override
    {
        window.stopRecord();
        if (window.started)
            spinUntil([&] { return window.finishes > 0; }, 20000);
    }

    // Starts a recording with its panel and waits until both are on screen.
    QString startRecording(const QString& name)
    {
        const QString path = QDir(folder).filePath(name);
        const bool started = window.start(path);
        EXPECT_TRUE(started);
        if (!started)
            return path;
        EXPECT_TRUE(spinUntil([&] {
            return window.panel && window.panel->panelWindow()->windowHandle()
                && window.panel->panelWindow()->windowHandle()->isExposed() && window.panel->toolsWindow()->isVisible()
                && window.panel->toolsWindow()->windowHandle()->isExposed();
        }));
        spinFor(400); // mapped, composited and in the picture
        return path;
    }
    // The panel alone, as during a recording (drawing and typing need no
    // file), once both its windows are on screen.
    RegionRecordPanel* showPanel()
    {
        window.panel = ShowUI::showRegionRecordPanel<RegionRecordPanel>(
            static_cast<RegionRecordPanelDelegate*>(&window), kRegion.adjusted(-2, -2, 2, 2), false);
        RegionRecordPanel* panel = window.panel.get();
        EXPECT_TRUE(spinUntil([&] {
            return panel->panelWindow()->windowHandle() && panel->panelWindow()->windowHandle()->isExposed()
                && panel->toolsWindow()->windowHandle() && panel->toolsWindow()->windowHandle()->isExposed();
        }));
        spinFor(300);
        return panel;
    }
    // Opens the annotation editor with its button and waits for the palette
    // on screen with the rectangle chosen and the tap on.
    ::testing::AssertionResult openEditor(RegionRecordPanel* panel)
    {
        clickAt(centreOf(panel->toolsWindow()->editorButton()));
        if (!spinUntil([&] {
                return panel->isEventTapInstalled() && panel->editorBackView() && panel->editorBackView()->palette()
                    && panel->graffitManager() && panel->graffitManager()->graffitID() == QStringLiteral("square");
            }))
            return ::testing::AssertionFailure() << "the editor did not open with the rectangle";
        spinFor(300); // the toolbar grown and the palette painted
        return ::testing::AssertionSuccess();
    }
    // Stops with the toolbar's stop button and waits for the file.
    void stopWithTheButton()
    {
        ASSERT_TRUE(window.panel);
        clickAt(centreOf(window.panel->toolsWindow()->stopButton()));
        ASSERT_TRUE(spinUntil([&] { return window.finishes > 0; }, 20000));
        EXPECT_FALSE(window.panel) << "the stop button stopped the recording through the main window";
    }
    mediaprobe::ProbeResult probeVideo(const QString& path)
    {
        const auto info = mediaprobe::probe(path);
        EXPECT_TRUE(info.ok) << info.error.toStdString();
        return info;
    }

    testenv::DesktopLock input{QStringLiteral("input")};
    std::unique_ptr<testenv::DesktopLock> sound;
    testenv::DesktopLock screen{QStringLiteral("screen")};
    QString folder;
    Backdrop backdrop;
    MainWindowStandIn window;
};

class RecordingPanelSoundDesktop : public RecordingPanelDesktop {
protected:
    RecordingPanelSoundDesktop()
        : RecordingPanelDesktop(/*withSound=*/true)
    {
    }
};

} // namespace recordingpaneldesktop
