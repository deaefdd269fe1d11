/*
 * Gives the converter window its pointer, drop and paint behaviour, reporting to the owner through
 * std::function members that may be left empty. Drags over the drop area and over the list take
 * one path: droppedPaths extracts the local files, acceptFiles answers enter and move events, and
 * deliver answers the drop and passes the paths on. The remaining widgets swap an icon under the
 * pointer, turn press and release into a click, or draw half a bracket.
 */
#include "conversion/ConverterViews.h"

#include "conversion/ConversionImages.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

// URLs that are not local files are skipped, so a mixed drag still yields its local part.
QStringList droppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

namespace {

// Move events are tested again like the enter event. The action is forced to copy so that a source
// proposing a move does not remove its files afterwards.
template <typename Event>
void acceptFiles(Event* event)
{
    if (!droppedPaths(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void deliver(QDropEvent* event, const std::function<void(const QStringList&)>& onFiles)
{
    const QStringList paths = droppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // The event is answered before the handler runs, and the handler gets its own list rather than
    // the drag's data.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onFiles)
        onFiles(paths);
}

} // namespace

ClickableImage::ClickableImage(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMouseTracking(true);
}

void ClickableImage::setBackgroundColor(const QColor& colour)
{
    m_background = colour;
    update();
}

void ClickableImage::enterEvent(QEnterEvent*)
{
    if (onEntered)
        onEntered();
}

void ClickableImage::leaveEvent(QEvent*)
{
    if (onExited)
        onExited();
}

// QLabel's handler is not called, so the event stays accepted and does not travel on to the parent
// widget.
void ClickableImage::mousePressEvent(QMouseEvent*)
{
    m_pressed = true;
    if (onPressed)
        onPressed();
}

void ClickableImage::mouseReleaseEvent(QMouseEvent*)
{
    if (onReleased)
        onReleased();
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // m_pressed is written after the callbacks, so a handler that removes this view must use
    // deleteLater.
    if (m_pressed && onClicked)
        onClicked();
    m_pressed = false;
}

void ClickableImage::paintEvent(QPaintEvent* event)
{
    // The block ends this painter before QLabel starts its own; two painters may not be active on
    // one widget. An invalid colour means no fill.
    if (m_background.isValid()) {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
    }
    QLabel::paintEvent(event);
}

DragDropImageView::DragDropImageView(QWidget* parent)
    : QLabel(parent)
{
    setAcceptDrops(true);
}

void DragDropImageView::setImage(const QPixmap& image)
{
    m_image = image;
    update();
}

void DragDropImageView::dragEnterEvent(QDragEnterEvent* event) { acceptFiles(event); }
void DragDropImageView::dragMoveEvent(QDragMoveEvent* event) { acceptFiles(event); }
void DragDropImageView::dropEvent(QDropEvent* event) { deliver(event, onFiles); }

void DragDropImageView::mouseDoubleClickEvent(QMouseEvent*)
{
    if (onDoubleClick)
        onDoubleClick();
}

void DragDropImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(0.3);
    const QPixmap& image = m_image;
    // Sizes are in device-independent pixels, so the image stays centred on high-density screens.
    // In a 400 x 300 view a 96 x 96 image lands at (152, 88) and ends at y 184; the text is
    // centred between y 106 and 300, around 203, below the image.
    const QSizeF size = image.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2 - 14), image);
    painter.setOpacity(0.75);
    painter.setPen(QColor(0x3b, 0x40, 0x48));
    painter.drawText(rect().adjusted(0, static_cast<int>(size.height()) + 10, 0, 0), Qt::AlignCenter, text());
}

DragDropTableView::DragDropTableView(QWidget* parent)
    : QListWidget(parent)
{
    setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, so that must accept drops as well.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void DragDropTableView::dragEnterEvent(QDragEnterEvent* event) { acceptFiles(event); }
void DragDropTableView::dragMoveEvent(QDragMoveEvent* event) { acceptFiles(event); }
void DragDropTableView::dropEvent(QDropEvent* event) { deliver(event, onFiles); }

RowHoverButton::RowHoverButton(const QString& imageName, QWidget* parent)
    : QToolButton(parent)
    , m_normal(ConversionImages::icon(imageName))
{
    setIcon(m_normal);
    setIconSize(QSize(18, 18));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
}

void RowHoverButton::setHoverImage(const QString& imageName) { m_hover = ConversionImages::icon(imageName); }

void RowHoverButton::enterEvent(QEnterEvent* event)
{
    // Without a hover image the normal one stays.
    if (!m_hover.isNull())
        setIcon(m_hover);
    QToolButton::enterEvent(event);
}

void RowHoverButton::leaveEvent(QEvent* event)
{
    setIcon(m_normal);
    QToolButton::leaveEvent(event);
}

JoinMark::JoinMark(Half half, QWidget* parent)
    : QWidget(parent)
    , m_half(half)
{
    // Lets clicks on the bracket reach what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(kWidth);
}

void JoinMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x2f, 0x6f, 0xed), 1.75);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // The line runs down the left part; the tick bends off it towards the row.
    constexpr qreal kLine = 7.0;
    constexpr qreal kRadius = 5.0;
    // For a height of 80 and a width of 24, the upper half runs down x 7 to y 35, curves to (12,
    // 40) and ends at (22, 40). The lower half starts there and mirrors it, so the two meet at the
    // tick.
    const qreal middle = height() / 2.0;
    const qreal tickEnd = width() - 2.0;
    QPainterPath path;
    if (m_half == Half::Upper) {
        path.moveTo(kLine, 0);
        path.lineTo(kLine, middle - kRadius);
        path.quadTo(kLine, middle, kLine + kRadius, middle);
        path.lineTo(tickEnd, middle);
    } else {
        path.moveTo(tickEnd, middle);
        path.lineTo(kLine + kRadius, middle);
        path.quadTo(kLine, middle, kLine, middle + kRadius);
        path.lineTo(kLine, height());
    }
    painter.drawPath(path);
}
