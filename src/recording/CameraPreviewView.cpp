#include "recording/CameraPreviewView.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <mutex>

// The hand-over from the capture queue: the latest frame and whether a
// repaint is already on its way. Outlives the view for late frames.
struct CameraPreviewView::Inbox {
    std::mutex mutex; // guards everything below
    QImage latest;
    bool pending = false;
    CameraPreviewView* view = nullptr; // null once the view is gone
};

CameraPreviewView::CameraPreviewView(std::shared_ptr<ZTCameraRecorder::PreviewFeed> feed, QWidget* parent)
    : QWidget(parent)
    , m_feed(std::move(feed))
    , m_inbox(std::make_shared<Inbox>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_inbox->view = this;
    if (!m_feed)
        return;
    m_image = m_feed->latestFrame();
    m_subscription = m_feed->subscribe([inbox = m_inbox](const QImage& image) {
        std::lock_guard lock(inbox->mutex);
        inbox->latest = image;
        if (inbox->pending || !inbox->view)
            return;
        inbox->pending = true;
        // Queued to the view: dropped by Qt when the view is deleted first.
        CameraPreviewView* view = inbox->view;
        QMetaObject::invokeMethod(view, [view] { view->takeFrame(); }, Qt::QueuedConnection);
    });
    if (parent)
        watchParent();
}

CameraPreviewView::~CameraPreviewView()
{
    if (m_feed)
        m_feed->unsubscribe(m_subscription);
    std::lock_guard lock(m_inbox->mutex);
    m_inbox->view = nullptr;
}

void CameraPreviewView::takeFrame()
{
    {
        std::lock_guard lock(m_inbox->mutex);
        m_inbox->pending = false;
        m_image = m_inbox->latest;
    }
    ++m_received;
    update();
}

QRectF CameraPreviewView::aspectFillRect(const QSizeF& frame, const QSizeF& bounds)
{
    if (frame.isEmpty() || bounds.isEmpty())
        return QRectF(QPointF(0, 0), bounds);
    const double scale = std::max(bounds.width() / frame.width(), bounds.height() / frame.height());
    const QSizeF drawn = frame * scale;
    return QRectF(QPointF((bounds.width() - drawn.width()) / 2, (bounds.height() - drawn.height()) / 2), drawn);
}

void CameraPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Mirror left to right about the view's centre; the centred target is
    // its own mirror image, so only the picture flips.
    painter.translate(width(), 0);
    painter.scale(-1, 1);
    painter.drawImage(aspectFillRect(m_image.size(), size()), m_image);
}

void CameraPreviewView::setFollowsParentSize(bool follows)
{
    m_followsParent = follows;
    watchParent();
}

void CameraPreviewView::watchParent()
{
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = nullptr;
    QWidget* parent = parentWidget();
    if (!m_followsParent || !parent)
        return;
    m_watchedParent = parent;
    m_parentMargins = QMargins(0, 0, parent->width() - geometry().right() - 1, parent->height() - geometry().bottom() - 1);
    parent->installEventFilter(this);
}

bool CameraPreviewView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchParent();
    return QWidget::event(event);
}

bool CameraPreviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedParent && event->type() == QEvent::Resize) {
        const QSize parentSize = static_cast<QResizeEvent*>(event)->size();
        setGeometry(x(), y(), std::max(0, parentSize.width() - m_parentMargins.right() - x()),
                    std::max(0, parentSize.height() - m_parentMargins.bottom() - y()));
    }
    return QWidget::eventFilter(watched, event);
}

// The recorder's preview view is made here, with the window code, so that
// the recorder itself needs no Widgets.
QWidget* ZTCameraRecorder::getVideoPreviewLayerWithCameraRect(const QRectF& cameraRect)
{
    auto* view = new CameraPreviewView(m_previewFeed);
    view->setGeometry(cameraRect.toRect());
    view->setFollowsParentSize(true);
    return view;
}
