/*
 * Holds the part of an annotation that its kinds share: the factory, the recorded drag points and
 * the geometry queries on them. mouseDragged appends points until setIsDrawDone is called, and
 * each one triggers the kind's own sizeToFit. The handle methods work from the stored bounds
 * mVctualRect, while mostPointWithDirection works from the drag points, so only the former depend
 * on sizeToFit having stored its result.
 */
#include "annotation/ZTBasicCustomView.h"

#include "annotation/AnnotationShapes.h"

#include <QVariantMap>

bool graffitRectContainsPoint(const QRectF& rect, const QPointF& point)
{
    // Needed for negative sizes as well as empty ones: such a rectangle is not normalised and
    // holds no point.
    if (rect.width() <= 0 || rect.height() <= 0)
        return false;
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
        && point.y() < rect.y() + rect.height();
}

std::unique_ptr<ZTBasicCustomView> ZTBasicCustomView::createNewEntityWithGratiffitID(const QString& graffitID)
{
    // Identifiers without a branch, among them Text, Blur and None, end in the null return, so
    // callers must check the result.
    if (graffitID == GraffitToolID::Square)
        return std::make_unique<ZTSquare>();
    if (graffitID == GraffitToolID::Ellipse)
        return std::make_unique<ZTEillpse>();
    if (graffitID == GraffitToolID::Arrow)
        return std::make_unique<ZTArrow>();
    if (graffitID == GraffitToolID::CustomLine)
        return std::make_unique<ZTRandomLine>();
    if (graffitID == GraffitToolID::Light)
        return std::make_unique<ZTHightlight>();
    if (graffitID == GraffitToolID::Line)
        return std::make_unique<ZTLine>();
    return nullptr;
}

QPointF ZTBasicCustomView::getPointFromPointsList(const QVariantList& points, qsizetype index)
{
    if (index < 0 || index >= points.size())
        return {};
    // A missing key reads as 0. The stored floats are widened, so 0.1 comes back as about
    // 0.1000000015.
    const QVariantMap record = points.at(index).toMap();
    return {record.value(kDragPointX).toDouble(), record.value(kDragPointY).toDouble()};
}

void ZTBasicCustomView::setColor(const QColor& color)
{
    mColor = color.isValid() ? color : QColor::fromRgbF(1, 0, 0, 1);
}

void ZTBasicCustomView::setGraffitViewID(const QString& viewId)
{
    mViewID = viewId.isNull() ? QStringLiteral("") : viewId;
}

void ZTBasicCustomView::mouseDragged(const GraffitMouseEvent& event)
{
    // A finished entity ignores further points, which keeps its bounds and drag points fixed
    // against late events.
    if (mIsDrawDone)
        return;
    // Drag points keep single precision, as they were always stored.
    QVariantMap record;
    record.insert(kDragPointX, static_cast<float>(event.location.x()));
    record.insert(kDragPointY, static_cast<float>(event.location.y()));
    mDragePointList.append(record);
    // Must follow the append, or the bounds would lag one point behind. The call is virtual, so
    // the kind's own rule applies.
    sizeToFit();
}

QPointF ZTBasicCustomView::getAnglePointWithDirection(int direction) const
{
    const double x = mVctualRect.x(), y = mVctualRect.y();
    const double w = mVctualRect.width(), h = mVctualRect.height();
    switch (direction) {
    case GraffitDirection::TopLeft: return {x, y + h};
    case GraffitDirection::TopMiddle: return {x + w / 2, y + h};
    case GraffitDirection::TopRight: return {x + w, y + h};
    case GraffitDirection::MiddleLeft: return {x, y + h / 2};
    case GraffitDirection::MiddleRight: return {x + w, y + h / 2};
    case GraffitDirection::BottomLeft: return {x, y};
    case GraffitDirection::BottomMiddle: return {x + w / 2, y};
    case GraffitDirection::BottomRight: return {x + w, y};
    default: return {};
    }
}

int ZTBasicCustomView::getResizeDirection(const QPointF& point) const
{
    // On small bounds the squares overlap and the order decides. With bounds (0, 0, 6, 6) the
    // point (3, 3) lies in the squares of both TopLeft and TopMiddle, and TopLeft is returned.
    for (int direction = GraffitDirection::TopLeft; direction <= GraffitDirection::BottomRight; ++direction) {
        const QPointF handle = getAnglePointWithDirection(direction);
        if (graffitRectContainsPoint(QRectF(handle.x() - 4, handle.y() - 4, 8, 8), point))
            return direction;
    }
    return GraffitDirection::NoHandle;
}

QPointF ZTBasicCustomView::mostPointWithDirection(int direction) const
{
    QPointF most = getPointWithIndex(0);
    // Handle codes have no extreme and give drag point 0 unchanged; negative codes do the same
    // through the default case below.
    if (direction > GraffitDirection::Bottommost)
        return most;
    for (qsizetype i = 0; i < mDragePointList.size(); ++i) {
        const QPointF p = getPointWithIndex(i);
        switch (direction) {
        case GraffitDirection::Leftmost:
            // The other coordinate stays that of drag point 0: for (10, 5) and (4, 9) the leftmost
            // result is (4, 5), which is neither of them.
            if (p.x() < most.x())
                most.setX(p.x());
            break;
        case GraffitDirection::Rightmost:
            if (p.x() > most.x())
                most.setX(p.x());
            break;
        case GraffitDirection::Topmost:
            if (p.y() > most.y())
                most.setY(p.y());
            break;
        case GraffitDirection::Bottommost:
            if (p.y() < most.y())
                most.setY(p.y());
            break;
        default: break;
        }
    }
    return most;
}
