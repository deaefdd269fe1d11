/*
 * Draws a translucent box with a callout and lays out a tool palette, a style bar and a note
 * inside it. showWithControl stores the control, paints, and queues initEditorToolbar, which
 * builds the palette and makes this view its delegate. The palette then hands over style bars
 * through screenShotToolbar, and its undo and erase-all calls go on to this view's own delegate if
 * one is set. The note's text is the shared state that decides whether note or style bar shows.
 */
#include "annotation/RealtimeEditorBackView.h"

#include "annotation/FrameGeometry.h"
#include "annotation/ZTScreenShotGraffitToolbar.h"

#include "shared/controls/ControlFonts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

constexpr double kCalloutHeight = 20;
constexpr double kPaletteX = 5;
// The palette and the style bar keep this much of the box on their right.
constexpr double kRightMargin = 5;

QPainterPath trianglePath(const std::array<QPointF, 3>& corners)
{
    QPainterPath path(corners[0]);
    path.lineTo(corners[1]);
    path.lineTo(corners[2]);
    path.closeSubpath();
    return path;
}

} // namespace

RealtimeEditorBackView::RealtimeEditorBackView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RealtimeEditorBackView"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setFont(ControlFonts::helvetica(11));
    m_note->setStyleSheet(QStringLiteral("QLabel { background: #ffffff; color: #a8321e; padding: 0 6px;"
                                         " border-radius: 4px; }"));
    m_note->hide();
}

double RealtimeEditorBackView::minimumBoxWidth()
{
    // The palette starts at kPaletteX but the style bar at 0, so only the palette's width gets the
    // left inset before the wider one is taken.
    return std::max(kPaletteX + ZTScreenShotGraffitToolbar::paletteWidth(),
                    ZTGraffitSizeControlToolbar::widestViewWidth())
        + kRightMargin;
}

void RealtimeEditorBackView::setNote(const QString& text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    if (m_styleBar)
        m_styleBar->setVisible(text.isEmpty());
    layoutChildren();
}

QString RealtimeEditorBackView::note() const
{
    return m_note->text();
}

void RealtimeEditorBackView::setFrame(const QRectF& frame)
{
    FrameGeometry::setFrame(*this, frame);
}

void RealtimeEditorBackView::showWithControl(QWidget* control)
{
    m_control = control;
    repaint();
    // The zero timer fires once control is back in the event loop. With this view as its context,
    // the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { initEditorToolbar(); });
}

void RealtimeEditorBackView::initEditorToolbar()
{
    // A repeated showWithControl queues this again; the existing palette is then kept.
    if (m_palette)
        return;
    std::unique_ptr<ZTScreenShotGraffitToolbar> made = ZTScreenShotGraffitToolbar::initWithNib();
    if (!made)
        return;
    ZTScreenShotGraffitToolbar* palette = made.release();
    // From here the view owns the palette as its Qt parent; m_palette only watches it and turns
    // null if it is destroyed.
    palette->setParent(this);
    m_palette = palette;
    layoutChildren();
    // Set before initialize, so that calls the palette makes during it reach this view.
    palette->setDelegate(this);
    palette->initialize();
    palette->show();
}

void RealtimeEditorBackView::screenShotToolbar(ZTScreenShotToolbar*, QWidget* view)
{
    if (!view)
        return;
    view->setParent(this);
    m_styleBar = view;
    layoutChildren();
    // setParent hides a widget, so it has to be shown again. A bar that arrives while a note is up
    // stays hidden until setNote clears the text.
    view->setVisible(m_note->text().isEmpty());
}

void RealtimeEditorBackView::screenShotToolbarActionForCanel(ZTScreenShotToolbar*)
{
    if (m_delegate)
        m_delegate->realtimeEditorActionForCancel(this);
}

void RealtimeEditorBackView::screenShotToolbarActionForEraser(ZTScreenShotToolbar*)
{
    if (m_delegate)
        m_delegate->realtimeEditorActionForEraser(this);
}

void RealtimeEditorBackView::layoutChildren()
{
    const double w = width(), h = height();
    if (m_palette) {
        // Only the height comes from the palette itself. In a view 90 high its bottom lies at (90
        // - 20) * 0.5 + 5 = 40.
        const double paletteHeight = FrameGeometry::frame(*m_palette).height();
        FrameGeometry::setFrame(*m_palette,
                                QRectF(kPaletteX, (h - kCalloutHeight) * 0.5 + 5, w - 2 * kPaletteX, paletteHeight));
    }
    // The style bar's width follows the box's; the note takes its place.
    if (m_styleBar)
        FrameGeometry::setFrame(*m_styleBar, QRectF(0, 0, w, FrameGeometry::frame(*m_styleBar).height()));
    const double noteHeight =
        m_styleBar ? FrameGeometry::frame(*m_styleBar).height() : ZTGraffitSizeControlToolbar::kViewHeight;
    FrameGeometry::setFrame(*m_note, QRectF(0, 0, w, noteHeight));
    m_note->raise();
}

void RealtimeEditorBackView::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

QRectF RealtimeEditorBackView::boxRect() const
{
    return {0, 0, static_cast<double>(width()), height() - kCalloutHeight};
}

std::array<QPointF, 3> RealtimeEditorBackView::calloutTriangle() const
{
    const double h = height();
    double cx = 0;
    // The subtraction holds only when the control and this view share a parent. A control 40 wide
    // at x 300, with the view at x 100, gives cx = 200 + 20 = 220.
    if (m_control)
        cx = m_control->geometry().x() - geometry().x() + m_control->width() * 0.5;
    return {QPointF(cx - 8, h - kCalloutHeight), QPointF(cx, h - 4), QPointF(cx + 8, h - kCalloutHeight)};
}

bool RealtimeEditorBackView::hasToolPointer() const
{
    return m_subControlRect.width() != 0 && m_subControlRect.height() != 0;
}

std::array<QPointF, 3> RealtimeEditorBackView::toolPointerTriangle() const
{
    // An item at x 30 and 32 wide gives c = 46: the pointer spans 42 to 58 with its tip at 50.
    const double c = m_subControlRect.x() + m_subControlRect.width() * 0.5;
    return {QPointF(c - 4, 42), QPointF(c + 4, 50), QPointF(c + 12, 42)};
}

void RealtimeEditorBackView::paintEvent(QPaintEvent*)
{
    if (!m_control)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Drawn in the view's own points, y upwards.
    painter.translate(0, height());
    // With the translation this maps y to height - y, so the shape methods can be used without
    // converting their points.
    painter.scale(1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.557f));
    painter.drawRoundedRect(boxRect(), 4, 4);
    painter.drawPath(trianglePath(calloutTriangle()));
    if (hasToolPointer()) {
        painter.setBrush(Qt::white);
        painter.drawPath(trianglePath(toolPointerTriangle()));
    }
}
