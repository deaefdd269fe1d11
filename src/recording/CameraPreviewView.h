#pragma once
// Shows a camera's preview feed: the picture fills the view with its aspect
// ratio kept (the overflow cut off) and is mirrored left to right, as a
// mirror would show the person in front of the camera. Black until the
// first frame. Optionally follows its parent's size, keeping its margins.
//
// Threading: main thread only; frames arrive from the capture queue and are
// handed over to the main thread, at most one repaint pending at a time.

#include "recording/ZTCameraRecorder.h"

#include <QImage>
#include <QWidget>
#include <memory>

class CameraPreviewView : public QWidget {
public:
    explicit CameraPreviewView(std::shared_ptr<ZTCameraRecorder::PreviewFeed> feed, QWidget* parent = nullptr);
    ~CameraPreviewView() override;

    // Keep the distances to the parent's edges when the parent is resized.
    void setFollowsParentSize(bool follows);
    bool followsParentSize() const { return m_followsParent; }

    // The frame shown now (unmirrored), null before the first.
    QImage currentFrame() const { return m_image; }
    // Frames that reached the main thread so far.
    std::uint64_t receivedFrameCount() const { return m_received; }

    // Where a picture of `frame` size is drawn in `bounds` to fill it with the
    // aspect ratio kept, centred; it may reach beyond the bounds.
    static QRectF aspectFillRect(const QSizeF& frame, const QSizeF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Inbox;

    void takeFrame();
    void watchParent();

    const std::shared_ptr<ZTCameraRecorder::PreviewFeed> m_feed;
    const std::shared_ptr<Inbox> m_inbox;
    int m_subscription = 0;
    QImage m_image;
    std::uint64_t m_received = 0;
    bool m_followsParent = false;
    QWidget* m_watchedParent = nullptr;
    QMargins m_parentMargins; // right and bottom distances to the parent's edges
};
