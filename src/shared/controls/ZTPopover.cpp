/*
 * Shows a view in a frameless popup beside an anchor widget, with an arrow when it stands at edge
 * 1 or 3. ZTPopover opens the PopoverWindow, whose constructor wraps the view in the content view,
 * computes a place on the anchor's display and then fixes edge, arrow and window frame. The
 * content view paints the white body, the window the shadow around it. A menu choice, a press
 * beside the view and the closing of the window all end in closePopover(), which takes effect once
 * and leaves the deletion of window and popover to the event loop.
 */
#include "shared/controls/ZTPopover.h"

#include "platform/WindowGeometry.h"
#include "platform/X11Connection.h"
#include "shared/ToolScreen.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double kScreenMargin = 13;
constexpr double kBodyRadius = 4;
const QColor kBodyBorder(0, 0, 0, 30);

// The display the anchor is on (the popover stays on it), else the primary.
QRectF screenFrameFor(const QRectF& anchor)
{
    // The anchor's middle decides, so an anchor lying across two displays belongs to just one.
    if (const auto info = ToolScreen::getScreenInfoWithPoint(anchor.center()))
        return info->GetScreenFrame();
    if (const auto main = ToolScreen::getMainScreenInfo())
        return main->GetScreenFrame();
    return QRectF();
}

} // namespace

// ------------------------------------------------------------- content view

PopoverWindowContentView::PopoverWindowContentView(QWidget* popView, quint64 preferredEdge, QWidget* parent)
    : QWidget(parent)
    , m_popView(popView)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (popView)
        popView->setParent(this);
    updatePreferredEdge(preferredEdge);
}

// Sizes this widget as the view plus a strip for the arrow on the side given by the edge. The
// view's size is read here and not followed later, so the view needs its final size before the
// popover is made.
void PopoverWindowContentView::updatePreferredEdge(quint64 edge)
{
    m_preferredEdge = edge;
    const QSize view = m_popView ? m_popView->size() : QSize();
    const int strip = int(kArrowHeight);
    QSize size = view;
    QPoint origin(0, 0); // Qt's top-left of the shown view
    switch (edge) {
    case 0: // strip at the right
        size = view + QSize(strip, 0);
        break;
    case 1: // strip at the bottom
        size = view + QSize(0, strip);
        break;
    case 2: // strip at the left
        size = view + QSize(strip, 0);
        origin = QPoint(strip, 0);
        break;
    case 3: // strip on top
        size = view + QSize(0, strip);
        origin = QPoint(0, strip);
        break;
    default:
        break;
    }
    resize(size);
    if (m_popView) {
        m_popView->move(origin);
        // Changing the parent hid the view, so it has to be shown explicitly.
        m_popView->show();
    }
    update();
}

void PopoverWindowContentView::setArrowOffset(double offset)
{
    m_arrowOffset = offset;
    update();
}

// The left end of the arrow's base: centred, then moved by the offset. The limits keep it 8 away
// from both ends, clear of the rounded corners; in a body too narrow for both, the left limit
// wins.
double PopoverWindowContentView::arrowStart(double boundsWidth, double arrowOffset)
{
    const double a = boundsWidth / 2 - kArrowWidth / 2 + arrowOffset;
    return std::max(8.0, std::min(a, boundsWidth - 8 - kArrowWidth));
}

QPainterPath PopoverWindowContentView::outline() const
{
    const double bw = width();
    const double bh = height();
    QPainterPath path;
    const double a = arrowStart(bw, m_arrowOffset);
    if (m_preferredEdge == 3) {
        path.addRoundedRect(QRectF(0, kArrowHeight, bw, bh - kArrowHeight), kBodyRadius, kBodyRadius);
        QPainterPath arrow;
        // The base lies half a point inside the body, so that the two shapes overlap and united()
        // yields one outline without a seam.
        arrow.moveTo(a, kArrowHeight + 0.5);
        arrow.lineTo(a + kArrowWidth / 2, 0);
        arrow.lineTo(a + kArrowWidth, kArrowHeight + 0.5);
        arrow.closeSubpath();
        path = path.united(arrow);
    } else if (m_preferredEdge == 1) {
        path.addRoundedRect(QRectF(0, 0, bw, bh - kArrowHeight), kBodyRadius, kBodyRadius);
        QPainterPath arrow;
        arrow.moveTo(a, bh - kArrowHeight - 0.5);
        arrow.lineTo(a + kArrowWidth / 2, bh);
        arrow.lineTo(a + kArrowWidth, bh - kArrowHeight - 0.5);
        arrow.closeSubpath();
        path = path.united(arrow);
    } else {
        // Edges 0 and 2 have no arrow; the body covers the strip as well.
        path.addRoundedRect(QRectF(0, 0, bw, bh), kBodyRadius, kBodyRadius);
    }
    return path;
}

void PopoverWindowContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(outline());
}

// ------------------------------------------------------------------- window

PopoverWindow::PopoverWindow(QWidget* popView, QWidget* anchor, quint64 preferredEdge)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("PopoverWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Asked once and kept: the margin, the mask and paintEvent() must all go by the same answer.
    m_compositing = platform::X11Connection::isCompositingManagerRunning();
    m_content = new PopoverWindowContentView(popView, preferredEdge, this);

    const QRectF anchorFrame = anchorFrameInScreen(anchor);
    const Placement placement = place(anchorFrame, m_content->size(), preferredEdge, screenFrameFor(anchorFrame));
    // A flip only swaps edges 3 and 1, and both add the strip to the height, so the size used for
    // placing still holds.
    if (placement.edge != preferredEdge)
        m_content->updatePreferredEdge(placement.edge);
    m_content->setArrowOffset(placement.arrowOffset);
    m_contentFrame = placement.contentFrame;

    // The shadow needs room (and a compositing manager); without one the
    // window is cut to the body and arrow instead.
    const int margin = m_compositing ? kShadowMargin : 0;
    const QRect content = platform::WindowGeometry::qtRectFromSpecRect(m_contentFrame);
    setGeometry(content.adjusted(-margin, -margin, margin, margin));
    // Moves the content back by the margin the window gained, so that it stands exactly on
    // m_contentFrame.
    m_content->move(margin, margin);
    // Comes last, as the outline depends on the final edge and arrow offset. The margin is 0 here,
    // so the outline's coordinates are also the window's.
    if (!m_compositing)
        setMask(QRegion(m_content->outline().toFillPolygon().toPolygon()));
}

// Finds the frame for the content and the edge it ends up on. Only edges 3 and 1 give way to each
// other when there is no room, and the second choice is not checked again. With an anchor at y 100
// of height 20, content 150 high and a screen starting at 0, edge 3 gives y = -50, so the edge
// becomes 1 and y becomes 120.
PopoverWindow::Placement PopoverWindow::place(const QRectF& anchor, const QSizeF& content, quint64 edge,
                                              const QRectF& screen)
{
    Placement result;
    result.edge = edge;
    const double cw = content.width();
    const double ch = content.height();
    double x = anchor.x() + anchor.width() / 2 - cw / 2;
    double y = anchor.y() - ch;
    if (edge == 3 || edge == 1) {
        if (edge == 3 && y < screen.y()) {
            result.edge = 1;
            y = anchor.y() + anchor.height();
        } else if (edge == 1) {
            y = anchor.y() + anchor.height();
            if (y + ch > screen.y() + screen.height()) {
                result.edge = 3;
                y = anchor.y() - ch;
            }
        }
        if (x < screen.x()) {
            // The offset is the opposite of the shift, so the arrow keeps pointing at the anchor's
            // middle. With a screen from 0, width 200 and x = -20, the frame moves to 13 and the
            // offset is -33: the arrow's tip stands at 13 + 100 - 33 = 80, where the anchor's
            // middle is.
            result.arrowOffset = (x - screen.x()) - kScreenMargin;
            x = screen.x() + kScreenMargin;
        }
        if (x + cw > screen.x() + screen.width() - kScreenMargin) {
            // The same towards the other side: on a screen 1000 wide, x = 850 with width 200 ends
            // at 1050, 63 past the limit of 987, so x becomes 787 and the offset 63.
            result.arrowOffset = (x + cw) - (screen.x() + screen.width() - kScreenMargin);
            x = screen.x() + screen.width() - kScreenMargin - cw;
        }
    } else {
        // Beside the anchor (edge 0: on its left, 2: on its right), level
        // with its middle and kept on the display.
        x = edge == 0 ? anchor.x() - cw : anchor.x() + anchor.width();
        y = anchor.y() + anchor.height() / 2 - ch / 2;
        // Content too high for the display starts at the lower limit, as the outer max() wins.
        y = std::max(screen.y() + kScreenMargin, std::min(y, screen.y() + screen.height() - kScreenMargin - ch));
    }
    result.contentFrame = QRectF(x, y, cw, ch);
    return result;
}

QRectF PopoverWindow::anchorFrameInScreen(const QWidget* view)
{
    if (!view)
        return QRectF();
    const QRectF global(view->mapToGlobal(QPointF(0, 0)), QSizeF(view->size()));
    return platform::WindowGeometry::specRectFromQtRect(global);
}

QPointF PopoverWindow::getOfViewOriginInScreen(const QWidget* view)
{
    return view ? anchorFrameInScreen(view).topLeft() : QPointF();
}

void PopoverWindow::paintShadow(QPainter& painter, const QPainterPath& outline)
{
    // Soft, a little lower than the body.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QPainterPath lowered = outline.translated(0, 2);
    // Faint strokes from wide to narrow pile up, darkest next to the body. A pen of twice the
    // spread reaches out by the spread; with the lowering of 2, the widest one just fills
    // kShadowMargin. The inner halves disappear under the content view, which is painted
    // afterwards.
    for (int spread = kShadowMargin - 2; spread > 0; --spread) {
        painter.setPen(QPen(QColor(0, 0, 0, 4), spread * 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(lowered);
    }
    painter.setPen(QPen(kBodyBorder, 1));
    painter.drawPath(outline);
    painter.restore();
}

void PopoverWindow::paintEvent(QPaintEvent*)
{
    if (!m_compositing)
        return;
    QPainter painter(this);
    paintShadow(painter, m_content->outline().translated(m_content->pos()));
}

void PopoverWindow::mousePressEvent(QMouseEvent* event)
{
    // Inside the window but outside the shown view: the arrow strip, the
    // shadow. (Clicks outside the window close the popup in Qt itself.)
    QWidget* view = m_content->popView();
    // Both positions are added because the view's is relative to the content view and the
    // content's to the window. Without a view the rectangle is empty and any press closes.
    const QRect viewFrame = view ? QRect(m_content->pos() + view->pos(), view->size()) : QRect();
    if (!viewFrame.contains(event->position().toPoint())) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PopoverWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Reports a close that began in the window. closePopover() clears m_popover before it hides
    // the window, so its own closing does not come back here.
    if (m_popover)
        m_popover->closePopover();
}

// ------------------------------------------------------------------ popover

ZTPopover::ZTPopover(QObject* parent)
    : QObject(parent)
{
}

ZTPopover::~ZTPopover()
{
    if (m_window) {
        // Cut first, so that the window cannot call back into a popover that is being destroyed.
        // After closePopover() m_window is null and nothing is deleted twice.
        m_window->setPopover(nullptr);
        delete m_window;
    }
}

void ZTPopover::popoverContentView(QWidget* view, QWidget* anchor, quint64 preferredEdge)
{
    // A popover opens once: while open or after closing, the call does nothing and does not take
    // the view.
    if (m_closed || m_window)
        return;
    m_contenView = view;
    if (auto* menu = qobject_cast<ZTViewMenu*>(view))
        menu->setDelegate(this);
    m_window = new PopoverWindow(view, anchor, preferredEdge);
    m_window->setPopover(this);
    // The popup takes the pointer and keyboard while it is open: a click
    // anywhere else, also in another program, closes it.
    m_window->show();
    m_window->raise();
}

void ZTPopover::closePopover()
{
    if (m_closed)
        return;
    // Set before anything else, so that a call arriving during the steps below returns at once.
    m_closed = true;
    if (m_window) {
        m_window->setPopover(nullptr);
        m_window->hide();
        // Later: the click that closed it may still be on its way through
        // the shown menu's rows.
        m_window->deleteLater();
        m_window = nullptr;
    }
    // The menu lives until the window's deferred deletion, so a late choice must find no delegate.
    if (auto* menu = qobject_cast<ZTViewMenu*>(m_contenView.data()))
        menu->setDelegate(nullptr);
    m_contenView = nullptr;
    // The popover deletes itself, so it has to be created with new, and its maker must not use it
    // after closing.
    deleteLater();
}

// Whichever item was chosen, the popover closes.
void ZTPopover::viewMenu(ZTViewMenu*, ZTViewMenuItem*)
{
    closePopover();
}
