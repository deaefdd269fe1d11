/*
 * Implements the two windows shown while recording: a see-through panel that carries the boundary,
 * the webcam view and the mouse rings, and a movable toolbar with the controls. The panel hands
 * pointer events to one handler and keeps an input region that is applied again whenever its
 * native window changes. Without a compositing manager it is also cut to the shape of its content,
 * recomputed in a deferred step. The toolbar places its controls from a computed layout, keeps the
 * header and the editor view fitted to its size, and reports its own moves and resizes through a
 * callback.
 */
#include "region/RegionRecordPanelWindows.h"

#include "platform/Displays.h"
#include "platform/WindowInputShape.h"
#include "platform/X11Connection.h"
#include "region/LevelIndicator.h"
#include "region/MouseAnimation.h"
#include "region/RegionRecordCameraView.h"
#include "region/RegionRecordPanelHeader.h"
#include "region/RegionRecordSquare.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/ControlImage.h"
#include "shared/controls/RecordedAreaClearance.h"
#include "shared/controls/ZTButton.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QWindow>

namespace {

QRect pixels(const QRectF& r)
{
    // Rounds outwards to whole pixels, so that a fractional edge is never cut off.
    return r.toAlignedRect();
}

} // namespace

// ---------------------------------------------------------------- the panel window

RegionRecordPanelWindow::RegionRecordPanelWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                  | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("RegionRecordPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Moves arrive without a pressed button too, so the pointer handler also learns of hovering.
    setMouseTracking(true);
    // Without a compositing manager an X11 window cannot be see-through, so the window is cut to
    // its content instead.
    m_shaped = !platform::X11Connection::isCompositingManagerRunning();

    mRecordSquare = new RegionRecordSquare(this);
    mCameraPreviewLayer = new RegionRecordCameraView(this);
    mCameraPreviewLayer->hide();
    // Lets this window notice when the webcam view moves, resizes, shows or hides, and take over
    // its mouse events while capturing is on.
    mCameraPreviewLayer->installEventFilter(this);
    mShowMouseHotSpotView = new QWidget(this);
    mShowMouseHotSpotView->setObjectName(QStringLiteral("MouseHotSpotView"));
    // This view covers the whole window above the other children and would otherwise take the
    // presses meant for the webcam view.
    mShowMouseHotSpotView->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RegionRecordPanelWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Both children start at (0, 0) and fill the window, so their coordinates equal the window's;
    // contentRegion relies on this and adds their regions without an offset.
    mRecordSquare->setGeometry(rect());
    mShowMouseHotSpotView->setGeometry(rect());
}

bool RegionRecordPanelWindow::setInputRegion(const QRegion& region)
{
    // Kept even when it can be applied at once, because a new native window needs it again.
    m_inputRegion = region;
    return applyInputRegion();
}

// True also covers the case where the region is only stored for later; false can come only from
// the platform call.
bool RegionRecordPanelWindow::applyInputRegion()
{
    // Without its X window yet, the region waits for it (show, WinIdChange).
    if (!windowHandle() || !windowHandle()->handle())
        return true;
    return platform::WindowInputShape::setInputRegion(windowHandle(), m_inputRegion);
}

void RegionRecordPanelWindow::showEvent(QShowEvent* event)
{
    // Before the window is mapped: it must never take a press it should not.
    applyInputRegion();
    QWidget::showEvent(event);
    scheduleShapeUpdate();
}

bool RegionRecordPanelWindow::event(QEvent* event)
{
    // The input shape belongs to the native window, so a replaced window starts without it.
    if (event->type() == QEvent::WinIdChange)
        applyInputRegion();
    return QWidget::event(event);
}

// ---------------------------------------------------------------- pointer

bool RegionRecordPanelWindow::forwardPointer(QEvent* event)
{
    if (!m_pointerHandler)
        return false;
    // The cast is unchecked: callers must pass mouse events only, as the three handlers below and
    // the filter's mouse cases do.
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Global positions mean the same whether the event reached this window or the webcam view,
    // whose local coordinates differ.
    m_pointerHandler(event->type(), mouse->button(), mouse->buttons(), mouse->globalPosition());
    return true;
}

void RegionRecordPanelWindow::mousePressEvent(QMouseEvent* event)
{
    forwardPointer(event);
}

void RegionRecordPanelWindow::mouseReleaseEvent(QMouseEvent* event)
{
    forwardPointer(event);
}

void RegionRecordPanelWindow::mouseMoveEvent(QMouseEvent* event)
{
    forwardPointer(event);
}

bool RegionRecordPanelWindow::eventFilter(QObject* watched, QEvent* event)
{
    // This part only watches: the events go on to the webcam view, which still has to handle its
    // own resize and show.
    if (watched == mCameraPreviewLayer) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (m_cameraChanged)
                m_cameraChanged();
            scheduleShapeUpdate();
            break;
        default:
            break;
        }
    }
    if (watched == mCameraPreviewLayer && m_capturesCameraView) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonDblClick:
            if (event->type() != QEvent::MouseButtonDblClick)
                forwardPointer(event);
            // Consumed even when no handler is set, and double clicks too although they are not
            // forwarded, so the webcam view sees none of these while capturing is on.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- shape without a compositor

void RegionRecordPanelWindow::paintEvent(QPaintEvent* event)
{
    // The boundary marches inside its own shape; rings grow out of theirs.
    if (m_shaped && !(event->region() - m_shape).isEmpty())
        scheduleShapeUpdate();
}

// Collects what is visible, in window coordinates, as the union of the boundary's stroke, the
// webcam view and one band for each running ring. What lies between them stays out and so does not
// cover the display.
QRegion RegionRecordPanelWindow::contentRegion() const
{
    QRegion region;
    if (mRecordSquare->isVisible())
        region += mRecordSquare->strokeRegion();
    if (mCameraPreviewLayer->isVisible())
        region += mCameraPreviewLayer->geometry();
    for (const MouseAnimationView* ring :
         mShowMouseHotSpotView->findChildren<MouseAnimationView*>(Qt::FindDirectChildrenOnly)) {
        // A ring without an animation has no radius to ask for; the check also guards the pointer
        // used just below.
        if (!ring->isVisible() || !ring->mouseAnimation())
            continue;
        const QRectF g = ring->geometry();
        const double r = MouseAnimationView::outerRadius(g.size(), ring->mouseAnimation()->timestampIndex()) + 1;
        const QPointF c = g.center();
        const QRectF outer(c.x() - r, c.y() - r, 2 * r, 2 * r);
        // The band has one point to spare on both sides: for an outer radius R and a ring width k
        // it runs from R + 1 down to R - k - 1. Rounding the hole outwards takes less than a pixel
        // of that.
        const double w = MouseAnimationView::kRingWidth + 2;
        region += QRegion(pixels(outer), QRegion::Ellipse)
            - QRegion(pixels(outer.adjusted(w, w, -w, -w)), QRegion::Ellipse);
    }
    return region;
}

void RegionRecordPanelWindow::scheduleShapeUpdate()
{
    // Requests made before the timer fires share one update, so a burst of move and resize events
    // costs a single new mask. With a compositor nothing is scheduled.
    if (!m_shaped || m_shapePending)
        return;
    m_shapePending = true;
    // Runs once control is back in the event loop, when the children have their new state; with
    // this as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { updateShape(); });
}

void RegionRecordPanelWindow::updateShape()
{
    // Cleared before the early return below, or an unchanged shape would block later requests.
    m_shapePending = false;
    const QRegion shape = contentRegion();
    // The mask is checked as well because m_shape may be empty before the first update: equal
    // empty regions would then leave the window uncut.
    if (shape == m_shape && !mask().isEmpty())
        return;
    m_shape = shape;
    // An empty mask would show the whole window: keep one corner pixel.
    setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
}

// ---------------------------------------------------------------- the toolbar window

namespace {

// The size list tells the panel when it opens and closes; its list opens off
// the recorded area.
class CameraSizeList : public AreaClearComboBox {
public:
    using AreaClearComboBox::AreaClearComboBox;
    // Either handler may be empty. The first runs before the list opens, the second after it has
    // closed.
    std::function<void()> onPopUp;
    std::function<void()> onDismiss;

    void showPopup() override
    {
        if (onPopUp)
            onPopUp();
        AreaClearComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onDismiss)
            onDismiss();
    }
};

// The parent owns the button, which has no useful place until applyLayout gives it one.
ZTButton* toolbarButton(QWidget* parent, const QString& name)
{
    auto* button = new ZTButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* soundIcon(QWidget* parent, const QString& image)
{
    auto* label = new QLabel(parent);
    const ControlImage icon = ControlImage::named(image).withSize(QSizeF(16, 16));
    // Drawn once, at the pixel ratio the parent has at this moment.
    label->setPixmap(QPixmap::fromImage(icon.toImage(parent->devicePixelRatioF())));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The handle comes out round because its sizes agree: the 4-pixel groove and two margins of -5
// give 14 across, which is 12 plus a 1-pixel border on either side, and a radius of 7 is half of
// that.
QSlider* volumeSlider(QWidget* parent, const QString& name)
{
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setObjectName(name);
    slider->setRange(0, 100);
    slider->setFocusPolicy(Qt::NoFocus);
    // A slim groove inside the row of buttons beside it, with a round handle
    // that travels inside it: clear of the header and of the toolbar's edge.
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:vertical { width: 4px; margin: 4px 0; background: #d5d8dd; border-radius: 2px; }"
        "QSlider::add-page:vertical { margin: 4px 0 4px 0; background: #2f6fed; border-radius: 2px; }"
        "QSlider::handle:vertical { height: 12px; width: 12px; margin: 0 -5px; border-radius: 7px;"
        " background: #ffffff; border: 1px solid #9aa0a8; }"
        "QSlider::handle:vertical:disabled { border-color: #c9ccd1; }"
        "QSlider::add-page:vertical:disabled { background: #c9ccd1; }"));
    return slider;
}

} // namespace

RegionRecordToolbarWindow::RegionRecordToolbarWindow(const RegionRecordPanelGeometry::ToolbarLayout& layout)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("RegionRecordToolbar"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The name the desktop's window lists show, in the chosen language.
    setWindowTitle(Lang::LangWithKeys(QStringLiteral("Comm:Recording")));
    // Qt holds back the resize event of a window not yet shown, so layoutFollowers runs only after
    // the header has been created below.
    resize(layout.size.toSize());

    mToolsHeaderView = new RegionRecordPanelHeader(this);
    mBtnPauseRecord = toolbarButton(this, QStringLiteral("pause"));
    mBtnStopRecord = toolbarButton(this, QStringLiteral("stop"));
    mBtnHideToolbar = toolbarButton(this, QStringLiteral("hide"));
    mBtnEditor = toolbarButton(this, QStringLiteral("editor"));
    mAudioLevelIndicator = new LevelIndicator(this);
    mAudioLevelIndicator->setMinValue(0);
    mAudioLevelIndicator->setMaxValue(1);
    mAudioSysImage = soundIcon(this, QStringLiteral("audio-system"));
    mAudioSysVolumeSlider = volumeSlider(this, QStringLiteral("systemVolume"));
    mAudioMicImage = soundIcon(this, QStringLiteral("audio-microphone"));
    mAudioMicVolumeSlider = volumeSlider(this, QStringLiteral("microphoneVolume"));
    mBtnCamera = toolbarButton(this, QStringLiteral("camera"));
    auto* sizes = new CameraSizeList(this);
    sizes->setObjectName(QStringLiteral("cameraSizes"));
    sizes->setFocusPolicy(Qt::NoFocus);
    sizes->addItems(AppSettings::recordPanelCameraSizeList());
    // In the base layout the list starts at 411, outside a toolbar 400 wide. applyLayout places it
    // but leaves its visibility alone.
    sizes->hide();
    mBoxCameraSizeList = sizes;
    // Comes last because it touches the controls created above.
    applyLayout(layout);
}

// Places the controls and shows or hides the sound groups. It does not use the layout's size, dx
// or meterEnabled, so the window's frame and the meter's state have to be set separately.
void RegionRecordToolbarWindow::applyLayout(const RegionRecordPanelGeometry::ToolbarLayout& layout)
{
    const auto place = [](QWidget* widget, const QRectF& frame) { widget->setGeometry(frame.toRect()); };
    place(mBtnPauseRecord, layout.pause);
    place(mBtnStopRecord, layout.stop);
    place(mBtnHideToolbar, layout.hide);
    place(mBtnEditor, layout.editor);
    place(mAudioLevelIndicator, layout.meter);
    place(mAudioSysImage, layout.systemImage);
    place(mAudioSysVolumeSlider, layout.systemSlider);
    place(mAudioMicImage, layout.microphoneImage);
    place(mAudioMicVolumeSlider, layout.microphoneSlider);
    place(mBtnCamera, layout.camera);
    place(mBoxCameraSizeList, layout.sizeList);
    // Each icon goes with its slider. Where both groups share one spot, these flags decide which
    // of them is seen.
    mAudioSysImage->setVisible(layout.systemVisible);
    mAudioSysVolumeSlider->setVisible(layout.systemVisible);
    mAudioMicImage->setVisible(layout.microphoneVisible);
    mAudioMicVolumeSlider->setVisible(layout.microphoneVisible);
}

void RegionRecordToolbarWindow::setSizeListHandlers(std::function<void()> willPopUp, std::function<void()> didDismiss)
{
    // Valid because the constructor creates the list as a CameraSizeList.
    auto* list = static_cast<CameraSizeList*>(mBoxCameraSizeList);
    list->onPopUp = std::move(willPopUp);
    list->onDismiss = std::move(didDismiss);
}

void RegionRecordToolbarWindow::setEditorBackView(QWidget* view)
{
    // Stored first because layoutFollowers reads it. Passing null only forgets the view: it is
    // neither hidden nor taken out of the toolbar.
    m_editorBackView = view;
    if (view) {
        view->setParent(this);
        layoutFollowers();
        // Needed because setParent hides a widget.
        view->show();
    }
}

void RegionRecordToolbarWindow::layoutFollowers()
{
    mToolsHeaderView->setGeometry(0, 0, width(), static_cast<int>(RegionRecordPanelGeometry::kHeaderHeight));
    if (m_editorBackView) {
        const QRectF frame = RegionRecordPanelGeometry::editorBackViewFrame(width());
        // The frame counts from the bottom and the widget from the top, so y is flipped: in a
        // toolbar 176 high, 176 - 20 - 100 puts the view's top at 56. Repeated at each resize,
        // this keeps the view with the bottom edge while the toolbar grows.
        m_editorBackView->setGeometry(static_cast<int>(frame.x()),
                                      static_cast<int>(height() - frame.y() - frame.height()),
                                      static_cast<int>(frame.width()), static_cast<int>(frame.height()));
    }
}

void RegionRecordToolbarWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before the callback, so that its receiver finds the header and the editor view already in
    // place.
    layoutFollowers();
    if (m_geometryChanged)
        m_geometryChanged();
}

void RegionRecordToolbarWindow::moveEvent(QMoveEvent* event)
{
    // The children move with the window, so nothing needs placing here.
    QWidget::moveEvent(event);
    if (m_geometryChanged)
        m_geometryChanged();
}

void RegionRecordToolbarWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf7, 0xf7, 0xf8));
    painter.setPen(QColor(0xb4, 0xb8, 0xbf));
    // One pixel less each way, since a 1-pixel pen would otherwise draw the right and bottom lines
    // just outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // A thin rule between the buttons and the sound controls.
    const QRect meter = mAudioLevelIndicator->geometry();
    painter.setPen(QColor(0xd5, 0xd8, 0xdd));
    // Midway in the gap: the editor button ends at 160 and the meter starts at 174, so the rule
    // stands at 167.
    const int x = meter.x() - 7;
    painter.drawLine(x, mBtnEditor->y() + 4, x, mBtnEditor->geometry().bottom() - 4);
}

void RegionRecordToolbarWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Moved by dragging its background, by the window manager where it can.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // Reached only if the system move did not start. The stored offset keeps the grabbed point
    // under the pointer: a press at (530, 310) on a window at (500, 300) stores (30, 10), and a
    // pointer at (600, 400) then puts the window at (570, 390).
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void RegionRecordToolbarWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Each step also raises a move event, so the geometry callback follows the drag.
    if (m_dragging)
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void RegionRecordToolbarWindow::mouseReleaseEvent(QMouseEvent*)
{
    // The release of any button ends the drag.
    m_dragging = false;
}
