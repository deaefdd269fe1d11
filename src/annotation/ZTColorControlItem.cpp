/*
 * Paints a clickable colour swatch. Each setter stores its value and schedules a repaint, and
 * paintEvent builds the whole picture from the stored values.
 */
#include "annotation/ZTColorControlItem.h"

#include <QPainter>

ZTColorControlItem::ZTColorControlItem(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("ZTColorControlItem"));
    setFocusPolicy(Qt::NoFocus);
}

void ZTColorControlItem::setSelectColor(const QColor& color)
{
    m_color = color.isValid() ? color : QColor::fromRgbF(1, 0, 0, 1);
    update();
}

void ZTColorControlItem::setBorderLineWidth(int width)
{
    m_borderLineWidth = width;
    update();
}

void ZTColorControlItem::setBorderRadius(double radius)
{
    m_borderRadius = radius;
    update();
}

void ZTColorControlItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = m_borderLineWidth;
    // The inset is half the line width on each side, so the fill is one full width smaller: with
    // width 1, a 20 by 20 button is filled from 0.5 to 19.5.
    const QRectF fill(w / 2, w / 2, width() - w, height() - w);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(fill, m_borderRadius, m_borderRadius);
    // A 2-point line on the bounds: half of it falls inside.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0.667f, 0.667f, 0.667f, 1), 2));
    painter.drawRect(QRectF(rect()));
}
