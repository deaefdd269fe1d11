#pragma once
// The two windows of the recording panel, as its layout builds them:
//
//  - RegionRecordPanelWindow covers the recorded display, transparent and
//    above every other window, never taking the keyboard. It holds the
//    boundary, the webcam overlay, the annotation drawing while the editor is
//    open, and the ring host on top. It takes pointer input only inside its
//    input region (the panel sets it: the webcam overlay while it shows, and
//    the recorded region while an annotation tool is on but the left button
//    cannot be grabbed); everywhere else presses go to the windows below. Without a compositing manager it is shaped to
//    what it shows (the boundary, the webcam, the rings), so that no
//    transparent pixel covers the desktop.
//  - RegionRecordToolbarWindow is the small floating toolbar: the header on
//    top, then the pause, stop, hide, editor and webcam buttons, the level
//    meter, the two sound groups and the webcam size list, laid out by
//    RegionRecordPanelGeometry. The controls keep their place at the top left
//    when the toolbar grows; the header and the annotation box follow its
//    width. Dragging its background moves it.
//
// Main thread only.

#include "region/RegionRecordPanelGeometry.h"

#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>

class LevelIndicator;
class QComboBox;
class QLabel;
class QSlider;
class RegionRecordCameraView;
class RegionRecordPanelHeader;
class RegionRecordSquare;
class ZTButton;

class RegionRecordPanelWindow : public QWidget {
public:
    RegionRecordPanelWindow();

    RegionRecordSquare* recordSquare() const { return mRecordSquare; }
    RegionRecordCameraView* cameraView() const { return mCameraPreviewLayer; }
    QWidget* mouseHotSpotView() const { return mShowMouseHotSpotView; }

    // Where the window takes pointer input (its logical pixels); applied now
    // and again whenever the window gets a new X window. False when the X
    // server would not have it (the window then takes input where it did).
    bool setInputRegion(const QRegion& region);
    QRegion inputRegion() const { return m_inputRegion; }

    // Every pointer event the window receives, with its Qt type, button,
    // buttons and global position.
    using PointerHandler = std::function<void(QEvent::Type, Qt::MouseButton, Qt::MouseButtons, const QPointF& global)>;
    void setPointerHandler(PointerHandler handler) { m_pointerHandler = std::move(handler); }
    // The webcam overlay moved, changed size, showed or hid.
    void setCameraViewChangedHandler(std::function<void()> handler) { m_cameraChanged = std::move(handler); }
    // Pointer events on the webcam overlay go to the handler instead while
    // this is set (the drawing tool owns the region then).
    void setCapturesCameraView(bool captures) { m_capturesCameraView = captures; }

    // Whether the window is shaped to its content (no compositing manager;
    // the annotation editor is then not offered, as its drawing could not
    // take the presses through a shaped window).
    bool isShapedToContent() const { return m_shaped; }
    // What the window shows, as a region of its pixels (the boundary line,
    // the webcam overlay and the rings).
    QRegion contentRegion() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool applyInputRegion();
    void scheduleShapeUpdate();
    void updateShape();
    bool forwardPointer(QEvent* event);

    RegionRecordSquare* mRecordSquare = nullptr;
    RegionRecordCameraView* mCameraPreviewLayer = nullptr;
    QWidget* mShowMouseHotSpotView = nullptr;
    QRegion m_inputRegion;
    PointerHandler m_pointerHandler;
    std::function<void()> m_cameraChanged;
    bool m_capturesCameraView = false;
    bool m_shaped = false;
    bool m_shapePending = false;
    QRegion m_shape;
};

class RegionRecordToolbarWindow : public QWidget {
public:
    explicit RegionRecordToolbarWindow(const RegionRecordPanelGeometry::ToolbarLayout& layout);

    RegionRecordPanelHeader* header() const { return mToolsHeaderView; }
    ZTButton* pauseButton() const { return mBtnPauseRecord; }
    ZTButton* stopButton() const { return mBtnStopRecord; }
    ZTButton* hideButton() const { return mBtnHideToolbar; }
    ZTButton* editorButton() const { return mBtnEditor; }
    ZTButton* cameraButton() const { return mBtnCamera; }
    QComboBox* cameraSizeList() const { return mBoxCameraSizeList; }
    LevelIndicator* levelIndicator() const { return mAudioLevelIndicator; }
    QLabel* systemImage() const { return mAudioSysImage; }
    QSlider* systemSlider() const { return mAudioSysVolumeSlider; }
    QLabel* microphoneImage() const { return mAudioMicImage; }
    QSlider* microphoneSlider() const { return mAudioMicVolumeSlider; }

    // Places the controls as the layout says (top-left toolbar coordinates).
    void applyLayout(const RegionRecordPanelGeometry::ToolbarLayout& layout);
    // The annotation box, kept at (18, 20, width - 36, 100) from the bottom
    // left while the toolbar changes size; none removes it.
    void setEditorBackView(QWidget* view);
    QWidget* editorBackView() const { return m_editorBackView; }

    // The size list is opening or has closed.
    void setSizeListHandlers(std::function<void()> willPopUp, std::function<void()> didDismiss);

    // The toolbar moved or changed size (by the user or by the panel).
    void setGeometryChangedHandler(std::function<void()> handler) { m_geometryChanged = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutFollowers();

    RegionRecordPanelHeader* mToolsHeaderView = nullptr;
    ZTButton* mBtnPauseRecord = nullptr;
    ZTButton* mBtnStopRecord = nullptr;
    ZTButton* mBtnHideToolbar = nullptr;
    ZTButton* mBtnEditor = nullptr;
    ZTButton* mBtnCamera = nullptr;
    QComboBox* mBoxCameraSizeList = nullptr;
    LevelIndicator* mAudioLevelIndicator = nullptr;
    QLabel* mAudioSysImage = nullptr;
    QSlider* mAudioSysVolumeSlider = nullptr;
    QLabel* mAudioMicImage = nullptr;
    QSlider* mAudioMicVolumeSlider = nullptr;
    QPointer<QWidget> m_editorBackView;
    std::function<void()> m_geometryChanged;
    // A manual move where the window manager offers none.
    bool m_dragging = false;
    QPoint m_dragOffset;
};
