/*
 * Places and paints the bubble that labels the selection. updateRegionSzie stores the selection,
 * derives the frame from it and the parent's size, and moves the widget there, so
 * setParentViewRect must run first whenever the parent's size changed. Painting then works in the
 * bubble's own points, with y = 0 at the bottom edge where the pointer sits.
 */
#include "region/RegionSizeView.h"

#include "platform/BundleInfo.h"
#include "platform/Displays.h"
#include "region/RegionGeometry.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

RegionSizeView::RegionSizeView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RegionSizeView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const QString path = platform::BundleInfo::pathForResource(QStringLiteral("images/Tip-arrow"), QStringLiteral("svg"));
    if (!path.isEmpty()) {
        m_arrow = new QSvgRenderer(path);
        // An image that fails to load is dropped, so a null m_arrow alone means no pointer, and
        // arrowSize then gives 0 by 0.
        if (!m_arrow->isValid()) {
            delete m_arrow;
            m_arrow = nullptr;
        }
    }
    m_frame = QRectF(0, 0, RegionGeometry::kSizeBubbleWidth, RegionGeometry::kSizeBubbleHeight);
    resize(static_cast<int>(RegionGeometry::kSizeBubbleWidth), static_cast<int>(RegionGeometry::kSizeBubbleHeight));
}

RegionSizeView::~RegionSizeView()
{
    // The renderer was made without a parent, so Qt does not delete it with the widget.
    delete m_arrow;
}

void RegionSizeView::setParentViewRect(const QRectF& rect)
{
    m_parentRect = rect;
}

QSizeF RegionSizeView::arrowSize() const
{
    return m_arrow ? QSizeF(m_arrow->defaultSize()) : QSizeF(0, 0);
}

bool RegionSizeView::showsArrow() const
{
    return m_arrow && RegionGeometry::sizeBubbleShowsArrow(m_regionRect, m_frame.topLeft());
}

void RegionSizeView::updateRegionSzie(const QRectF& rect)
{
    m_regionRect = rect;
    const QPointF origin = RegionGeometry::sizeBubbleOrigin(rect, m_parentRect.size());
    m_frame = QRectF(origin, QSizeF(RegionGeometry::kSizeBubbleWidth, RegionGeometry::kSizeBubbleHeight));
    const auto space = platform::CoordinateSpace::ofSurface(m_parentRect.size().toSize());
    // The widget sits on whole pixels, while m_frame keeps the exact position for placing the
    // pointer.
    setGeometry(space.pixelRectFromSpecRect(m_frame).toRect());
    update();
}

void RegionSizeView::paintEvent(QPaintEvent*)
{
    // Nothing is painted only when both sides are zero: an 80 by 0 selection still gets its label.
    if (m_regionRect.width() == 0 && m_regionRect.height() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto space = platform::CoordinateSpace::ofSurface(size());
    const QSizeF arrow = arrowSize();
    const double w = RegionGeometry::kSizeBubbleWidth;
    const double h = RegionGeometry::kSizeBubbleHeight;

    // The plate starts 2 points into the pointer, so the two join without a seam.
    const double plateBottom = arrow.height() > 0 ? arrow.height() - 2 : 0;
    QPainterPath plate;
    plate.addRoundedRect(space.pixelRectFromSpecRect(QRectF(0, plateBottom, w, h - plateBottom)), 6, 6);
    painter.fillPath(plate, Qt::white);

    if (showsArrow()) {
        const double x = RegionGeometry::sizeBubbleArrowX(m_regionRect, m_frame.topLeft(), arrow.width());
        m_arrow->render(&painter, space.pixelRectFromSpecRect(QRectF(QPointF(x, 0), arrow)));
    }

    QFont font = QApplication::font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = RegionGeometry::sizeText(m_regionRect, m_parentRect.height());
    const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    // Centred in the bubble, then raised by half the pointer's height. With a pointer 10 high the
    // plate spans 8 to 37, and text 15 high starts at 11 + 5 = 16, so its middle is at 23.5
    // against the plate's 22.5.
    const QRectF textRect(QPointF((w - textSize.width()) / 2, (h - textSize.height()) / 2 + arrow.height() / 2),
                          textSize);
    painter.drawText(space.pixelRectFromSpecRect(textRect), Qt::AlignCenter, text);
}
