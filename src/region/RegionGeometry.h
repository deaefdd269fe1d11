#pragma once
// The arithmetic of choosing a region, apart from any window: the handles and
// what a point hits, drawing, resizing and moving, the release rule (at least
// 336 by 184, grown to the right and downward, clipped to the display, even
// sizes), the size bubble's and the size panel's places, the steppers, the
// presets, the tips box, snapping to a window, and the rectangle that may
// reach the recorder.
//
// Every rectangle and point is in overlay-local points: origin at the
// bottom-left corner of the display the overlay covers, x to the right, y
// upwards. A display is given by its size.
//
// Thread-safe: functions without state.

#include "platform/WindowList.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace RegionGeometry {

inline constexpr double kMinimumWidth = 336;
inline constexpr double kMinimumHeight = 184;
inline constexpr double kHandleSize = 8;
inline constexpr double kSizeBubbleWidth = 130;
inline constexpr double kSizeBubbleHeight = 37;

// What a press hits: the eight handles, outside and inside the selection.
namespace Handle {
inline constexpr int None = 0; // the press came while unlocked
inline constexpr int LeftTop = 1;
inline constexpr int MidTop = 2;
inline constexpr int RightTop = 3;
inline constexpr int MidLeft = 4;
inline constexpr int MidRight = 5;
inline constexpr int LeftBottom = 6;
inline constexpr int MidBottom = 7;
inline constexpr int RightBottom = 8;
inline constexpr int Outside = 9;
inline constexpr int Inside = 10;
} // namespace Handle

// The point-in-rectangle test of the whole overlay: the left and bottom edges
// belong to the rectangle, the right and top edges do not; an empty rectangle
// holds no point.
bool containsPoint(const QRectF& rect, const QPointF& point);

// The 8 by 8 square centred on handle `code` (1 to 8) of `selection`; the
// null rectangle for any other code.
QRectF handleRect(const QRectF& selection, int code);
// The handles first (1 to 8, the first hit wins), then Inside, else Outside.
int pointInResizeRect(const QRectF& selection, const QPointF& point);

// The rectangle spanned by the press and the pointer while drawing.
QRectF drawnRect(const QPointF& pressPoint, const QPointF& pointer);

// One drag step of a locked selection. `current` is the selection now,
// `atPress` the selection at the press, `previous` the pointer at the last
// step. Resizing keeps the handle's opposite edges of `atPress` and flips past
// them without a negative size; Inside moves by pointer - previous; any other
// code changes nothing. The result is then shifted (never resized) onto the
// display of size `content`.
QRectF draggedRect(const QRectF& current, const QRectF& atPress, int code, const QPointF& pointer,
                   const QPointF& previous, const QSizeF& content);

// The release rule applied after every click or drag on the overlay: an empty
// selection starts at the release point; at least 336 by 184, growing to the
// right and downward (the top edge stays); clipped to the display; the
// integer parts of width and height made even (height by moving the bottom
// edge down). Near an edge the result can be smaller than the minimum, and
// evening it can put it one point past the display (recordableRect mends that).
QRectF normalizedRect(const QRectF& selection, const QPointF& releasePoint, const QSizeF& display);

// The rectangle the overlay reports: clipped to the display, with width and
// height rounded down to even whole points and the top edge kept. Empty when
// less than 2 by 2 points are left.
QRectF recordableRect(const QRectF& selection, const QSizeF& display);

// The size bubble's origin in its parent (the backdrop, of size `parent`):
// 40 points left of the selection (0 near the left edge), 5 points above its
// top, and always wholly on the display.
QPointF sizeBubbleOrigin(const QRectF& selection, const QSizeF& parent);
// Whether the bubble shows its pointer: only when the bubble lies wholly
// above the selection's top edge.
bool sizeBubbleShowsArrow(const QRectF& selection, const QPointF& bubbleOrigin);
// The pointer's left edge inside the bubble, for a pointer `arrowWidth` wide.
double sizeBubbleArrowX(const QRectF& selection, const QPointF& bubbleOrigin, double arrowWidth);
// "x:y wxh" as the user reads a place on the screen: x from the display's
// left edge and y from its top edge to the selection's top-left corner (the
// display `displayHeight` high), each truncated toward zero, the sizes
// without sign. Only what is shown counts from the top.
QString sizeText(const QRectF& selection, double displayHeight);

// The size panel's origin: right-aligned with the selection, 5 points below
// it, each coordinate at least 5.
QPointF regionPanelOrigin(const QRectF& selection, const QSizeF& panelSize);

// The rectangle a width or height stepper at `value` gives: width keeps the
// left edge, height keeps the top edge (truncated values).
QRectF widthSteppedRect(const QRectF& selection, double value);
QRectF heightSteppedRect(const QRectF& selection, double value);

// The size a preset label names ("720P 1280x720 (16:9)" gives 1280 by 720);
// nothing when the label does not read that way.
std::optional<QSize> presetSize(const QString& label);
// The rectangle a preset of that size gives: limited to the display, the top
// edge kept while it fits above the bottom, the left edge kept unless the
// rectangle would pass the right edge (then it starts at x 0).
QRectF presetRect(const QSize& preset, const QRectF& selection, const QSizeF& display);

// The how-to tips box for lines of the given sizes, centred on the display:
// (widest + 100) by (sum of heights + 100).
QRectF tipsBox(const QList<QSizeF>& lineSizes, const QSizeF& display);
// The bottom-left corner of line `index` (0 is the top line) in that box.
QPointF tipsLineOrigin(const QRectF& box, const QList<QSizeF>& lineSizes, int index);

// The window under `point`: the first window of the list (front first)
// whose frame holds the point, skipping the owner "Dock". `displayOrigin` is
// the display's frame origin in global points; the frames are global and the
// result is local to the display.
std::optional<QRectF> snappedWindowRect(const QList<platform::WindowDescription>& windows, const QPointF& point,
                                        const QPointF& displayOrigin);

} // namespace RegionGeometry
