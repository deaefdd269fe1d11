#include "annotation/ZTSizeControlBackView.h"

#include <QPainter>

ZTSizeControlBackView::ZTSizeControlBackView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZTSizeControlBackView"));
}

void ZTSizeControlBackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    // A 4-point line 2 points below the top edge squares off the top corners.
    painter.setPen(QPen(Qt::white, 4));
    painter.drawLine(QPointF(0, 2), QPointF(width(), 2));
}
