#pragma once
// The model of one annotation drawn over the recorded region: its tool
// identifier, colour, line width, the points of the drag that drew it and the
// bounds its kind computes from them. An entity never draws itself; the
// editor view draws it from its snapshot (EntitySnapshot.h). The shapes are
// in AnnotationShapes.h, the committed text in ZTTextView.h.
//
// Coordinates are those of the editor view: points, origin at the bottom-left
// corner of the recorded region, y upwards. A point lies in a rectangle when
// x0 <= x < x0 + w and y0 <= y < y0 + h (left and bottom edges inside, right
// and top edges outside); a rectangle with no width or height holds nothing.
//
// Main thread only.

#include "annotation/GraffitMouseEvent.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <memory>

// The tool identifiers, compared exactly.
namespace GraffitToolID {
inline const QString Square = QStringLiteral("square");
inline const QString Ellipse = QStringLiteral("eillpse");
inline const QString Arrow = QStringLiteral("arrow");
inline const QString CustomLine = QStringLiteral("customLine");
inline const QString Light = QStringLiteral("light");
inline const QString Line = QStringLiteral("line");
inline const QString Text = QStringLiteral("text");
inline const QString Blur = QStringLiteral("blur"); // a palette item that stays hidden
inline const QString None = QStringLiteral("null"); // "no tool" in "graffitStyleChanged"
} // namespace GraffitToolID

// The extremes of the drag points (0 to 3) and the handles on the bounds (4 to 11).
namespace GraffitDirection {
constexpr int Leftmost = 0;
constexpr int Rightmost = 1;
constexpr int Topmost = 2;
constexpr int Bottommost = 3;
constexpr int TopLeft = 4;
constexpr int TopMiddle = 5;
constexpr int TopRight = 6;
constexpr int MiddleLeft = 7;
constexpr int MiddleRight = 8;
constexpr int BottomLeft = 9;
constexpr int BottomMiddle = 10;
constexpr int BottomRight = 11;
constexpr int NoHandle = 12;
} // namespace GraffitDirection

// The keys of one drag-point record (a map holding two 32-bit floats).
inline const QString kDragPointX = QStringLiteral("dragPointX");
inline const QString kDragPointY = QStringLiteral("dragPointY");

// Whether the rectangle holds the point, by the half-open rule above.
bool graffitRectContainsPoint(const QRectF& rect, const QPointF& point);

class ZTBasicCustomView {
public:
    virtual ~ZTBasicCustomView() = default;
    ZTBasicCustomView(const ZTBasicCustomView&) = delete;
    ZTBasicCustomView& operator=(const ZTBasicCustomView&) = delete;

    // A new entity of the tool, or none for no identifier, "text" and any
    // identifier the factory does not know.
    static std::unique_ptr<ZTBasicCustomView> createNewEntityWithGratiffitID(const QString& graffitID);
    // The point of the record at that index; the zero point outside the list.
    static QPointF getPointFromPointsList(const QVariantList& points, qsizetype index);

    void setLineWidth(int lineWidth) { mLineWidth = lineWidth; }
    int lineWidth() const { return mLineWidth; }
    // An invalid colour restores the opaque red of a new entity.
    void setColor(const QColor& color);
    QColor color() const { return mColor; }
    // A null identifier becomes the empty string.
    void setGraffitViewID(const QString& viewId);
    QString viewId() const { return mViewID; }

    const QVariantList& dragPoints() const { return mDragePointList; }
    QRectF vctualRect() const { return mVctualRect; }
    void setIsDrawDone() { mIsDrawDone = true; }
    bool isDrawDone() const { return mIsDrawDone; }
    bool isFocusOn() const { return mIsFocusOn; }
    void unregisterFocusOn() { mIsFocusOn = false; }

    // Appends the event's location (already in the editor view's
    // coordinates) as a drag point and recomputes the bounds; nothing once
    // the entity is done.
    void mouseDragged(const GraffitMouseEvent& event);

    // Recomputes, stores and returns the bounds; the base has none.
    virtual QRectF sizeToFit() { return {}; }
    // Whether the point hits the shape; the base is never hit.
    virtual bool isClickOn(const QPointF& point) const { return false; }

    // The handle (4 to 11) whose 8-point square holds the point, the lowest
    // code first; 12 for none.
    int getResizeDirection(const QPointF& point) const;
    // The handle point of a code 4 to 11; the zero point otherwise.
    QPointF getAnglePointWithDirection(int direction) const;
    // The drag point at the index; the zero point outside the list.
    QPointF getPointWithIndex(qsizetype index) const { return getPointFromPointsList(mDragePointList, index); }
    // An extreme of the drag points (codes 0 to 3): the running point starts
    // at drag point 0 and takes only the one coordinate from the others.
    QPointF mostPointWithDirection(int direction) const;

protected:
    ZTBasicCustomView() = default;

    QString mViewID;
    QColor mColor = QColor::fromRgbF(1, 0, 0, 1);
    int mLineWidth = 0;
    QVariantList mDragePointList;
    QRectF mVctualRect;
    bool mIsDrawDone = false;
    bool mIsFocusOn = false;
};
