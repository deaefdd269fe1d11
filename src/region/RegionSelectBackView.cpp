/*
 * Paints the region overlay from one stored selection, two drawing flags and an optional notice. A
 * new selection is passed to the size bubble and schedules a repaint, which works in layers:
 * desktop picture, dimming, frame, handles, then the tips or the notice. Positions stay in points
 * from the bottom left and are converted to widget pixels just before they are drawn. Hit tests
 * use the stored rectangle unconverted and ignore the drawing flags.
 */
#include "region/RegionSelectBackView.h"

#include "platform/Displays.h"
#include "region/RegionGeometry.h"
#include "region/RegionSizeView.h"
#include "shared/Lang.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

const QString kNewLineMarker = QStringLiteral("[#NewLine#]");

QColor borderColor()
{
    return QColor::fromRgbF(0, 0.8f, 0.996f, 0.8f);
}

} // namespace

RegionSelectBackView::RegionSelectBackView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RegionSelectBackView"));
    mRegionSizeView = new RegionSizeView(this);
    mRegionSizeView->setGeometry(0, 0, static_cast<int>(RegionGeometry::kSizeBubbleWidth),
                                 static_cast<int>(RegionGeometry::kSizeBubbleHeight));
}

QFont RegionSelectBackView::tipsFont()
{
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPixelSize(16);
    return font;
}

void RegionSelectBackView::setSelectedRegionRect(const QRectF& rect)
{
    // Handing in the same rectangle again keeps the notice; only a real change brings the tips
    // back.
    if (rect != mRect)
        m_notice.clear();
    mRect = rect;
    // The bounds go first: updateRegionSzie places the bubble from the parent size stored here.
    mRegionSizeView->setParentViewRect(QRectF(QPointF(0, 0), QSizeF(size())));
    mRegionSizeView->updateRegionSzie(rect);
    update();
}

void RegionSelectBackView::setNotice(const QString& text)
{
    m_notice = text;
    update();
}

void RegionSelectBackView::setDrawRegionBorder(bool draw)
{
    mIsNeedDrawRegionBorder = draw;
    update();
}

void RegionSelectBackView::setDrawResizeButton(bool draw)
{
    mIsNeedDrawResizeButton = draw;
}

void RegionSelectBackView::setDesktopPicture(const QPixmap& picture)
{
    m_desktopPicture = picture;
    update();
}

int RegionSelectBackView::pointInResizeRect(const QPointF& point) const
{
    return RegionGeometry::pointInResizeRect(mRect, point);
}

QRectF RegionSelectBackView::leftTopRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::LeftTop); }
QRectF RegionSelectBackView::midTopRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::MidTop); }
QRectF RegionSelectBackView::rightTopRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::RightTop); }
QRectF RegionSelectBackView::midLeftRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::MidLeft); }
QRectF RegionSelectBackView::midRightRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::MidRight); }
QRectF RegionSelectBackView::leftBottomRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::LeftBottom); }
QRectF RegionSelectBackView::midBottomRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::MidBottom); }
QRectF RegionSelectBackView::rightBottomRect() const { return RegionGeometry::handleRect(mRect, RegionGeometry::Handle::RightBottom); }

void RegionSelectBackView::resizeEvent(QResizeEvent*)
{
    // The bubble is placed from the bottom of the view, which just moved.
    mRegionSizeView->setParentViewRect(QRectF(QPointF(0, 0), QSizeF(size())));
    mRegionSizeView->updateRegionSzie(mRect);
}

void RegionSelectBackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto space = platform::CoordinateSpace::ofSurface(size());
    // The bottom layer, stretched to the widget; drawn any later it would cover the dimming.
    if (!m_desktopPicture.isNull())
        painter.drawPixmap(rect(), m_desktopPicture);

    // Everything but the selection is dimmed; the selection is a hole, only
    // lightly shaded so that it still reads as part of the overlay.
    const QRectF hole = space.pixelRectFromSpecRect(mRect);
    QPainterPath dimming;
    // Odd-even filling leaves the selection clear because two rectangles cover it. A white desktop
    // pixel of 255 drops to about 128 outside, and to about 242 inside with the 5 percent shade.
    dimming.setFillRule(Qt::OddEvenFill);
    dimming.addRect(QRectF(rect()));
    dimming.addRect(hole);
    painter.fillPath(dimming, QColor::fromRgbF(0, 0, 0, 0.5f));
    painter.fillRect(hole, QColor::fromRgbF(0, 0, 0, 0.05f));

    // Smoothing starts only after the fills, so those keep hard pixel edges while the frame and
    // the rounded handles are smooth.
    painter.setRenderHint(QPainter::Antialiasing);
    bool borderDrawn = false;
    // A selection with either side at zero, such as 80 by 0, gets no frame.
    if (mIsNeedDrawRegionBorder && mRect.width() != 0 && mRect.height() != 0) {
        QPen pen(borderColor(), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(hole);
        borderDrawn = true;
    }
    // Handles depend on the frame: with the border off or a side at zero none are drawn, whatever
    // the handle flag says.
    if (borderDrawn && mIsNeedDrawResizeButton) {
        for (int code = RegionGeometry::Handle::LeftTop; code <= RegionGeometry::Handle::RightBottom; ++code) {
            QPainterPath handle;
            handle.addRoundedRect(space.pixelRectFromSpecRect(RegionGeometry::handleRect(mRect, code)), 4, 4);
            painter.fillPath(handle, Qt::white);
        }
    }
    drawTips(painter);
}

void RegionSelectBackView::drawTips(QPainter& painter) const
{
    const auto space = platform::CoordinateSpace::ofSurface(size());
    const QString text = m_notice.isEmpty() ? Lang::LangWithKeys(QStringLiteral("Record:HowtoTips")) : m_notice;
    const QFont font = tipsFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::white);

    // A notice is shown in the box whatever is selected.
    if (mRect.width() != 0 && mRect.height() != 0 && m_notice.isEmpty()) {
        // Once there is a selection the tips leave the box and become plain text, 10 points in
        // from the bottom-left corner.
        QString lines = text;
        lines.replace(kNewLineMarker, QStringLiteral("\n"));
        // Flags of 0 let the newlines count, so this measures the whole block; the boxed text
        // below is measured line by line instead.
        const QSizeF textSize = metrics.size(0, lines);
        painter.drawText(space.pixelRectFromSpecRect(QRectF(QPointF(10, 10), textSize)),
                         Qt::AlignLeft | Qt::AlignBottom, lines);
        return;
    }

    // Splitting an empty string would give one empty line, so that case is caught here; the box is
    // then computed from no sizes and only its border is drawn.
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(kNewLineMarker);
    QList<QSizeF> sizes;
    for (const QString& line : lines)
        sizes.append(metrics.size(Qt::TextSingleLine, line));
    const QRectF box = RegionGeometry::tipsBox(sizes, QSizeF(size()));
    drawTipsBoxBorder(painter, box);
    // drawTipsBoxBorder leaves its own 3-wide pen in the painter, so the text pen is set again.
    painter.setPen(Qt::white);
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF lineRect(RegionGeometry::tipsLineOrigin(box, sizes, i), sizes.at(i));
        painter.drawText(space.pixelRectFromSpecRect(lineRect), Qt::AlignLeft | Qt::AlignBottom, lines.at(i));
    }
}

void RegionSelectBackView::drawTipsBoxBorder(QPainter& painter, const QRectF& box) const
{
    const auto space = platform::CoordinateSpace::ofSurface(size());
    auto at = [&](double x, double y) { return space.pixelPointFromSpecPoint(QPointF(x, y)); };
    const double l = box.x();
    const double b = box.y();
    const double r = box.x() + box.width();
    const double t = box.y() + box.height();

    // Dashes of 6 on, 6 off; Qt measures dash patterns in pen widths.
    QPen dashed(Qt::white, 3);
    dashed.setJoinStyle(Qt::RoundJoin);
    dashed.setCapStyle(Qt::FlatCap);
    dashed.setDashPattern({6.0 / 3, 6.0 / 3});
    dashed.setDashOffset(0);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // Four separate subpaths, so that no line joins one edge to the next. Each end stops 9 short
    // of the corner: the arcs take 6, leaving a gap of 3. With l = 10 and r = 110 the top edge
    // runs from 19 to 101.
    QPainterPath edges;
    edges.moveTo(at(l + 9, t));
    edges.lineTo(at(r - 9, t));
    edges.moveTo(at(r, t - 9));
    edges.lineTo(at(r, b + 9));
    edges.moveTo(at(l + 9, b));
    edges.lineTo(at(r - 9, b));
    edges.moveTo(at(l, b + 9));
    edges.lineTo(at(l, t - 9));
    painter.drawPath(edges);

    // Solid rounded corners; angles count counter-clockwise as seen.
    QPen solid(Qt::white, 3);
    solid.setCapStyle(Qt::FlatCap);
    painter.setPen(solid);
    // drawArc counts in sixteenths of a degree, so 90 becomes 1440. A negative span turns
    // clockwise: start 0 with span -90 goes from three o'clock to six, the bottom-right corner.
    auto corner = [&](double cx, double cy, int start, int span) {
        const QPointF c = at(cx, cy);
        painter.drawArc(QRectF(c.x() - 6, c.y() - 6, 12, 12), start * 16, span * 16);
    };
    corner(r - 6, t - 6, 0, 90);
    corner(r - 6, b + 6, 0, -90);
    corner(l + 6, b + 6, -90, -90);
    corner(l + 6, t - 6, -180, -90);
}
