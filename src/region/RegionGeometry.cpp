/*
 * Works out selection rectangles and the places of the items shown around them, with y growing
 * upwards. Hence r.y() is the bottom edge and r.y() + r.height() the top, the reverse of what
 * QRectF's own top() and bottom() mean, so edges are computed by hand throughout.
 * pointInResizeRect turns a press into a code that draggedRect acts on at each step.
 * normalizedRect then enforces the minimum size and may overshoot the display by a point, while
 * recordableRect rounds inwards and stays within it.
 */
#include "region/RegionGeometry.h"

#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace RegionGeometry {
namespace {

// Truncation toward zero, as the displays of sizes and positions use it.
int whole(double value)
{
    return static_cast<int>(std::trunc(value));
}

// Looks at the integer part alone, so 337.9 is odd. Comparing with 0 rather than 1 also covers
// negative values, where the remainder is -1.
bool isOdd(double value)
{
    return static_cast<long long>(std::trunc(value)) % 2 != 0;
}

QPointF handleCentre(const QRectF& r, int code)
{
    const double left = r.x();
    const double midX = r.x() + r.width() / 2;
    const double right = r.x() + r.width();
    const double bottom = r.y();
    const double midY = r.y() + r.height() / 2;
    const double top = r.y() + r.height();
    switch (code) {
    case Handle::LeftTop: return {left, top};
    case Handle::MidTop: return {midX, top};
    case Handle::RightTop: return {right, top};
    case Handle::MidLeft: return {left, midY};
    case Handle::MidRight: return {right, midY};
    case Handle::LeftBottom: return {left, bottom};
    case Handle::MidBottom: return {midX, bottom};
    case Handle::RightBottom: return {right, bottom};
    default: return {};
    }
}

// One axis of a resize: the new origin and extent from the pointer and the
// edge that stays.
void spanAxis(double pointer, double fixedEdge, double* origin, double* extent)
{
    *extent = std::abs(pointer - fixedEdge);
    *origin = std::min(pointer, fixedEdge);
}

// Shifts one axis back onto [0, limit] without changing the extent.
double shiftedOnto(double origin, double extent, double limit)
{
    // Pushing a resize past the edge therefore moves the opposite edge: origin -10 with extent 310
    // becomes 0 with 310, and the far edge goes from 300 to 310. The extent should not exceed the
    // limit: 120 on a limit of 100 gives an origin of -20.
    if (origin < 0)
        return 0;
    if (origin + extent > limit)
        return limit - extent;
    return origin;
}

} // namespace

// QRectF::contains would also accept points on the right and top edges. With these comparisons,
// touching rectangles never share a point, and a zero or negative size matches nothing.
bool containsPoint(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
        && point.y() < rect.y() + rect.height();
}

QRectF handleRect(const QRectF& selection, int code)
{
    if (code < Handle::LeftTop || code > Handle::RightBottom)
        return {};
    // For a selection at (100, 100) of 400 by 200, LeftTop is centred on (100, 300), giving the
    // square (96, 296, 8, 8).
    const QPointF c = handleCentre(selection, code);
    return QRectF(c.x() - kHandleSize / 2, c.y() - kHandleSize / 2, kHandleSize, kHandleSize);
}

// Each handle straddles the selection's edge, so it has to be tested before the inside; otherwise
// its inner half would start a move instead of a resize. On a small selection the handles overlap
// and the lowest code wins.
int pointInResizeRect(const QRectF& selection, const QPointF& point)
{
    for (int code = Handle::LeftTop; code <= Handle::RightBottom; ++code)
        if (containsPoint(handleRect(selection, code), point))
            return code;
    return containsPoint(selection, point) ? Handle::Inside : Handle::Outside;
}

QRectF drawnRect(const QPointF& pressPoint, const QPointF& pointer)
{
    return QRectF(std::min(pressPoint.x(), pointer.x()), std::min(pressPoint.y(), pointer.y()),
                  std::abs(pointer.x() - pressPoint.x()), std::abs(pointer.y() - pressPoint.y()));
}

QRectF draggedRect(const QRectF& current, const QRectF& atPress, int code, const QPointF& pointer,
                   const QPointF& previous, const QSizeF& content)
{
    double x = current.x();
    double y = current.y();
    double w = current.width();
    double h = current.height();
    // The fixed edges come from the rectangle at the press. The current one may already have
    // flipped over, and its edges would no longer be the ones to hold.
    const double left = atPress.x();
    const double right = atPress.x() + atPress.width();
    const double bottom = atPress.y();
    const double top = atPress.y() + atPress.height();

    switch (code) {
    case Handle::LeftTop:
        // With the selection from x 100 to 300, a pointer at 350 has crossed the fixed right edge,
        // so the result starts at 300 and is 50 wide.
        spanAxis(pointer.x(), right, &x, &w);
        spanAxis(pointer.y(), bottom, &y, &h);
        break;
    case Handle::MidTop:
        spanAxis(pointer.y(), bottom, &y, &h);
        break;
    case Handle::RightTop:
        spanAxis(pointer.x(), left, &x, &w);
        spanAxis(pointer.y(), bottom, &y, &h);
        break;
    case Handle::MidLeft:
        spanAxis(pointer.x(), right, &x, &w);
        break;
    case Handle::MidRight:
        spanAxis(pointer.x(), left, &x, &w);
        break;
    case Handle::LeftBottom:
        spanAxis(pointer.x(), right, &x, &w);
        spanAxis(pointer.y(), top, &y, &h);
        break;
    case Handle::MidBottom:
        spanAxis(pointer.y(), top, &y, &h);
        break;
    case Handle::RightBottom:
        spanAxis(pointer.x(), left, &x, &w);
        spanAxis(pointer.y(), top, &y, &h);
        break;
    // A move adds the latest pointer step to the current rectangle, so the caller must advance
    // `previous` after each step or the distance is counted again.
    case Handle::Inside:
        x += pointer.x() - previous.x();
        y += pointer.y() - previous.y();
        break;
    default:
        break;
    }
    return QRectF(shiftedOnto(x, w, content.width()), shiftedOnto(y, h, content.height()), w, h);
}

// The order matters: minimum size, then clipping, then evening. A click at (500, 400) on a 1440 by
// 900 display gives (500, 216, 336, 184).
QRectF normalizedRect(const QRectF& selection, const QPointF& releasePoint, const QSizeF& display)
{
    double x = selection.x();
    double y = selection.y();
    double w = selection.width();
    double h = selection.height();
    // Both sizes must be zero, as after a plain click. A drag along a single axis keeps its own
    // origin.
    if (w == 0 && h == 0) {
        x = releasePoint.x();
        y = releasePoint.y();
    }
    const double width = std::max(kMinimumWidth, w);
    const double height = std::max(kMinimumHeight, h);
    // Growth goes below: y drops by exactly what the height gains.
    y -= height - h; // the top edge stays
    w = width;
    h = height;

    if (y < 0) {
        // y is negative here, so adding it cuts off the part below the display. A click at height
        // 100 gives y -84 and height 184, which become 0 and 100.
        h += y;
        y = 0;
    } else if (y + h > display.height()) {
        h = display.height() - y;
    }
    if (x < 0) {
        w += x;
        x = 0;
    } else if (x + w > display.width()) {
        w = display.width() - x;
    }

    // Fractions survive: 337.5 becomes 338.5.
    if (isOdd(w))
        w += 1;
    if (isOdd(h)) {
        h += 1;
        // Lowering y by the added point keeps the top in place: height 185 at y 100 becomes 186 at
        // y 99, both ending at 285.
        y -= 1;
    }
    return QRectF(x, y, w, h);
}

QRectF recordableRect(const QRectF& selection, const QSizeF& display)
{
    // Normalized first, so a negative size is turned round before the intersection.
    const QRectF clipped = selection.normalized().intersected(QRectF(QPointF(0, 0), display));
    if (clipped.isEmpty())
        return {};
    // Rounding down cannot leave the display, unlike the rounding up in normalizedRect: 337.5
    // gives 336.
    const double w = 2 * std::floor(clipped.width() / 2);
    const double h = 2 * std::floor(clipped.height() / 2);
    if (w < 2 || h < 2)
        return {};
    const double top = clipped.y() + clipped.height();
    // The height lost to rounding comes off the bottom: 185 high from y 0 becomes 184 high from y
    // 1. The width loses its share at the right.
    return QRectF(clipped.x(), top - h, w, h);
}

QPointF sizeBubbleOrigin(const QRectF& selection, const QSizeF& parent)
{
    const QRectF r = selection.normalized();
    double x = r.x() < 40 ? 0 : r.x() - 40;
    double y = r.y() + r.height() + 5;
    // Without room above, the bubble slides down over the selection. With the top at 880 in a
    // parent 900 high, y falls from 885 to 863, and sizeBubbleShowsArrow then answers false.
    if (y + kSizeBubbleHeight >= parent.height())
        y = parent.height() - kSizeBubbleHeight;
    // A parent without a width is no limit; applying it would force x to 0.
    if (parent.width() > 0)
        x = std::min(x, parent.width() - kSizeBubbleWidth);
    // The lower bound comes last, so it wins when the parent is smaller than the bubble.
    return {std::max(0.0, x), std::max(0.0, y)};
}

bool sizeBubbleShowsArrow(const QRectF& selection, const QPointF& bubbleOrigin)
{
    return bubbleOrigin.y() > selection.y() + selection.height();
}

double sizeBubbleArrowX(const QRectF& selection, const QPointF& bubbleOrigin, double arrowWidth)
{
    // Centres the arrow on the selection's left edge: selection 200, bubble 160 and width 12 give
    // 34, so its middle is at 40. The minimum of 6 applies near the display's left edge, where the
    // bubble could not move 40 points away.
    return std::max(6.0, selection.x() - bubbleOrigin.x() - arrowWidth / 2);
}

QString sizeText(const QRectF& selection, double displayHeight)
{
    const QRectF r = selection.normalized();
    // On a display 900 high, a 400 by 300 selection at (100, 200) reads "100:400 400x300", since
    // its top edge is at 500.
    return QString::asprintf("%d:%d %dx%d", whole(r.x()), whole(displayHeight - (r.y() + r.height())),
                             whole(r.width()), whole(r.height()));
}

QPointF regionPanelOrigin(const QRectF& selection, const QSizeF& panelSize)
{
    const double x = selection.x() + selection.width() - panelSize.width();
    const double y = selection.y() - panelSize.height() - 5;
    // Low on the display the minimum of 5 wins, and the panel can then cover part of the
    // selection.
    return {std::max(5.0, x), std::max(5.0, y)};
}

QRectF widthSteppedRect(const QRectF& selection, double value)
{
    return QRectF(selection.x(), selection.y(), whole(value), selection.height());
}

QRectF heightSteppedRect(const QRectF& selection, double value)
{
    const int h = whole(value);
    // Going from height 300 at y 200 to a value of 350.7 gives height 350 at y 150, with the top
    // still at 500.
    return QRectF(selection.x(), selection.y() - whole(h - selection.height()), selection.width(), h);
}

std::optional<QSize> presetSize(const QString& label)
{
    // The size must be the second word, separated by a single space: "1280x720" alone is refused,
    // and a double space makes the second word empty.
    const QStringList words = label.split(QLatin1Char(' '));
    if (words.size() < 2)
        return std::nullopt;
    const QStringList parts = words.at(1).split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const int w = parts.at(0).toInt(&okW);
    const int h = parts.at(1).toInt(&okH);
    // The flags catch text that is no number, and the comparisons catch sizes that parse but are
    // zero or negative.
    if (!okW || !okH || w <= 0 || h <= 0)
        return std::nullopt;
    return QSize(w, h);
}

QRectF presetRect(const QSize& preset, const QRectF& selection, const QSizeF& display)
{
    const double width = std::min<double>(preset.width(), display.width());
    const double height = std::min<double>(preset.height(), display.height());
    // The preset's own height, before the limit, decides where the top edge goes.
    const double y = std::max(0.0, selection.y() - (preset.height() - selection.height()));
    const double x = selection.x() + width > display.width() ? 0 : selection.x();
    return QRectF(x, y, width, height);
}

// The 100 is a margin of 50 on each side, which tipsLineOrigin relies on. An empty list gives a
// 100 by 100 box.
QRectF tipsBox(const QList<QSizeF>& lineSizes, const QSizeF& display)
{
    double widest = 0;
    double sum = 0;
    for (const QSizeF& size : lineSizes) {
        widest = std::max(widest, size.width());
        sum += size.height();
    }
    const double w = widest + 100;
    const double h = sum + 100;
    return QRectF((display.width() - w) / 2, (display.height() - h) / 2, w, h);
}

QPointF tipsLineOrigin(const QRectF& box, const QList<QSizeF>& lineSizes, int index)
{
    const qsizetype n = lineSizes.size();
    const QSizeF size = lineSizes.value(index);
    return {box.x() + (box.width() - size.width()) / 2, box.y() + 50 + (n - 1 - index) * size.height()};
}

std::optional<QRectF> snappedWindowRect(const QList<platform::WindowDescription>& windows, const QPointF& point,
                                        const QPointF& displayOrigin)
{
    for (const platform::WindowDescription& window : windows) {
        if (window.ownerName == QLatin1String("Dock"))
            continue;
        // On a display whose origin is (1440, 0), a window at (1500, 100) becomes (60, 100). The
        // result is not clipped, so it can reach past the display.
        const QRectF local = window.bounds.translated(-displayOrigin);
        if (containsPoint(local, point))
            return local;
    }
    return std::nullopt;
}

} // namespace RegionGeometry
