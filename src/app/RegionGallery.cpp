#include "app/WindowGalleryPages.h"

#include "annotation/ZTBasicCustomView.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowGeometry.h"
#include "recording/RecordManager.h"
#include "region/FullScreenWindow.h"
#include "region/MouseHotSpotPanel.h"
#include "region/RegionRecordCameraView.h"
#include "region/RegionRecordPanel.h"
#include "region/RegionRecordPanelWindows.h"
#include "region/SelectRegionPanelView.h"
#include "region/ZTShowRecordSettingsAlert.h"
#include "shared/Lang.h"
#include "shared/ToolScreen.h"
#include "shared/controls/ShowUI.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace app::WindowGallery {
namespace {

// The region overlay over the first display with a locked selection, its
// size bubble and its size panel.
std::unique_ptr<QWidget> regionOverlay()
{
    const auto first = ToolScreen::getScreenInfoWithScreen(ToolScreen::getFirstScreen());
    const QRectF frame = first ? first->GetScreenFrame() : QRectF(0, 0, 1440, 900);
    auto overlay = std::make_unique<FullScreenWindow>(frame);
    overlay->setLastSelectRegion(QRectF(frame.width() * 0.3, frame.height() * 0.3, 640, 360));
    return overlay;
}

// The overlay after OK with a selection of which too little lies on the
// display: its notice in the tips' box.
std::unique_ptr<QWidget> regionOverlayNothingToRecord()
{
    auto overlay = regionOverlay();
    auto* window = static_cast<FullScreenWindow*>(overlay.get());
    window->regionPanelDidStepperForNewRect(window->regionPanelView(), QRectF(-399, 100, 400, 300));
    window->regionPanelDidSelectRegionRect(window->regionPanelView(), window->selection());
    return overlay;
}

// The size panel alone, filled for a 640 by 360 selection.
std::unique_ptr<QWidget> regionSizePanel()
{
    auto holder = std::make_unique<QWidget>();
    SelectRegionPanelView* panel = SelectRegionPanelView::loadFromNib(holder.get());
    panel->setDisplaySize(QSizeF(1920, 1080));
    panel->updateUIWithRegion(QRectF(320, 240, 640, 360));
    panel->move(0, 0);
    panel->show();
    holder->setFixedSize(panel->size());
    return holder;
}

// What lies under the recorded region in the pictures: a window of some
// program with a page of text and a chart, placed exactly (no frame).
class SampleDesktopWindow : public QWidget {
public:
    explicit SampleDesktopWindow(const QRect& pixels)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(pixels);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0xf5, 0xf6, 0xf8));
        painter.fillRect(QRect(0, 0, width(), 34), QColor(0xe4, 0xe7, 0xeb));
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(QColor(0xc3, 0xc8, 0xd0));
            painter.drawEllipse(QRectF(14 + i * 20, 11, 12, 12));
        }
        painter.setBrush(QColor(0xd5, 0xd9, 0xdf));
        for (int row = 0; row < 8; ++row)
            painter.drawRoundedRect(QRectF(36, 64 + row * 30, row % 4 == 3 ? 170 : 260, 10), 3, 3);
        const QColor bars[] = {QColor(0x2f, 0x6f, 0xed), QColor(0x2f, 0xb3, 0x5a), QColor(0xf0, 0xb4, 0x29)};
        const double scale = std::min(1.0, height() / 420.0);
        for (int i = 0; i < 6; ++i) {
            painter.setBrush(bars[i % 3]);
            const double h = (40 + (i * 37) % 120) * scale;
            painter.drawRoundedRect(QRectF(width() - 300 + i * 42, height() - 50 - h, 28, h), 3, 3);
        }
    }
};

// Stands in for the main window: a camera is there, and its picture is a
// still of a face-like figure.
class GalleryPanelDelegate : public RegionRecordPanelDelegate {
public:
    bool RecordPanelCommandForHasUsableCameraDevices(RegionRecordPanel*) override { return true; }
    void RecordPanel(RegionRecordPanel*, RegionRecordCameraView* view) override
    {
        class Picture : public QWidget {
        public:
            using QWidget::QWidget;

        protected:
            void paintEvent(QPaintEvent*) override
            {
                QPainter painter(this);
                painter.setRenderHint(QPainter::Antialiasing);
                QLinearGradient sky(0, 0, 0, height());
                sky.setColorAt(0, QColor(0x6a, 0x8c, 0xb8));
                sky.setColorAt(1, QColor(0x2c, 0x3e, 0x57));
                painter.fillRect(rect(), sky);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0xe8, 0xc4, 0xa0));
                painter.drawEllipse(QRectF(width() * 0.36, height() * 0.18, width() * 0.28, height() * 0.42));
                painter.setBrush(QColor(0x3b, 0x40, 0x48));
                painter.drawRoundedRect(QRectF(width() * 0.22, height() * 0.64, width() * 0.56, height() * 0.5), 20, 20);
            }
        };
        auto* picture = new Picture(view);
        picture->setGeometry(view->rect());
        picture->show();
        m_view = view;
        m_picture = picture;
    }
    // The preview keeps the overlay's size.
    void follow()
    {
        if (m_view && m_picture)
            m_picture->setGeometry(m_view->rect());
    }

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_picture;
};

// What the recording panel's pictures show besides the toolbar.
enum class PanelPage {
    Toolbar,
    // The annotation box open with a rectangle drawn, the webcam overlay on.
    Editing,
    // The box open on the narrowest toolbar: no sound, no webcam.
    EditingSilent,
    // As Editing, with the box saying that nothing can be drawn (another
    // program has the left button).
    DrawingUnavailable,
};

// The recording panel during a region recording, shown over a sample
// window: the boundary just outside the region and the toolbar below it
// (1'23" into the recording, with sound unless silent).
class RecordingPanelPreview : public QWidget {
public:
    explicit RecordingPanelPreview(PanelPage page)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Recording panel"));
        const QRectF display = ShowUI::regionRecordPanelFrame();
        // The region, in the display's points, and what the picture shows
        // around it: the boundary and the toolbar below. On a small display
        // (a scaled one has fewer points) the region shrinks to leave room.
        const qreal width = std::min<qreal>(720, display.width() - 240);
        const qreal height = std::min<qreal>(420, display.height() - 330);
        m_region = QRectF(200, std::min<qreal>(380, display.height() - height - 60), width, height);
        const QRectF shown(m_region.x() - 40, m_region.y() - 230, m_region.width() + 80, m_region.height() + 270);
        setGeometry(platform::WindowGeometry::qtRectFromSpecRect(shown.translated(display.topLeft())));
        m_sample = std::make_unique<SampleDesktopWindow>(
            platform::WindowGeometry::qtRectFromSpecRect(m_region.translated(display.topLeft())));
        m_sample->show();
        // The panel surrounds the region by 2 points, as for a recording.
        const bool silent = page == PanelPage::EditingSilent;
        m_panel = std::make_unique<::RegionRecordPanel>(m_region.adjusted(-2, -2, 2, 2), false, !silent);
        m_panel->setDelegate(&m_delegate);
        ShowUI::placeRegionRecordPanelWindow(m_panel->window());
        auto& center = platform::NotificationCenter::defaultCenter();
        center.postNotification(QString::fromLatin1(kUpdateRecordingStateNotification), {},
                                {{QString::fromLatin1(kRecordDurationKey), 83.0},
                                 {QString::fromLatin1(kRecordStateKey), stateCode(RecordingState::Recording)}});
        center.postNotification(kUpdateAudioInputLevelNotification, {}, {{kAudioInputLevelKey, 0.12f}});
        // The system sound's volume as with the virtual device installed.
        if (RegionRecordToolbarWindow* toolbar = m_panel->toolsWindow()) {
            const QSignalBlocker quiet(toolbar->systemSlider());
            toolbar->systemSlider()->setEnabled(true);
            toolbar->systemSlider()->setValue(70);
        }
        if (page == PanelPage::Toolbar)
            return;
        // The webcam, then the editor, each after the other's animation.
        if (!silent) {
            m_panel->actionForOpenOrCloseCameraWindow();
            settle(350);
            m_delegate.follow();
        }
        m_panel->actionForOpenRealtimeEditorTool();
        settle(400);
        drawRectangle();
        if (page == PanelPage::DrawingUnavailable && m_panel->editorBackView())
            m_panel->editorBackView()->setNote(Lang::LangWithKeys(QStringLiteral("Record:DrawingUnavailable")));
    }

private:
    void drawRectangle()
    {
        ZTGraffitManager* manager = m_panel ? m_panel->graffitManager() : nullptr;
        if (!manager)
            return;
        const QPointF origin = ShowUI::regionRecordPanelFrame().topLeft() + m_region.topLeft();
        const auto at = [&](GraffitMouseEvent::Type type, const QPointF& local) {
            GraffitMouseEvent e;
            e.type = type;
            e.location = origin + local;
            return e;
        };
        manager->setRegionRect(QRectF(origin, m_region.size()));
        // Placed in fractions of the region, so that it fits a smaller one.
        const auto in = [&](qreal x, qreal y) { return QPointF(m_region.width() * x, m_region.height() * y); };
        manager->mouseDown(at(GraffitMouseEvent::LeftMouseDown, in(0.5, 0.38)));
        manager->mouseDragged(at(GraffitMouseEvent::LeftMouseDragged, in(0.64, 0.52)));
        manager->mouseDragged(at(GraffitMouseEvent::LeftMouseDragged, in(0.78, 0.69)));
        manager->mouseUp(at(GraffitMouseEvent::LeftMouseUp, in(0.78, 0.69)));
    }

    static void settle(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QRectF m_region;
    std::unique_ptr<SampleDesktopWindow> m_sample;
    GalleryPanelDelegate m_delegate;
    std::unique_ptr<::RegionRecordPanel> m_panel;
};

// The click-effect sheet filled from the settings.
std::unique_ptr<QWidget> clickEffectSheet()
{
    auto sheet = std::make_unique<MouseHotSpotPanel>();
    sheet->initialize();
    return sheet;
}

} // namespace

Pages regionPages()
{
    return {
        {QStringLiteral("region-overlay"), regionOverlay},
        {QStringLiteral("region-overlay-nothing-to-record"), regionOverlayNothingToRecord},
        {QStringLiteral("region-size-panel"), regionSizePanel},
        {QStringLiteral("ready-to-record-sheet"), [] { return std::make_unique<ZTShowRecordSettingsAlert>(); }},
        {QStringLiteral("recording-panel"), [] { return std::make_unique<RecordingPanelPreview>(PanelPage::Toolbar); }},
        {QStringLiteral("recording-panel-editing"),
         [] { return std::make_unique<RecordingPanelPreview>(PanelPage::Editing); }},
        {QStringLiteral("recording-panel-editing-silent"),
         [] { return std::make_unique<RecordingPanelPreview>(PanelPage::EditingSilent); }},
        {QStringLiteral("recording-panel-drawing-unavailable"),
         [] { return std::make_unique<RecordingPanelPreview>(PanelPage::DrawingUnavailable); }},
        {QStringLiteral("click-effect-sheet"), clickEffectSheet},
    };
}

} // namespace app::WindowGallery
