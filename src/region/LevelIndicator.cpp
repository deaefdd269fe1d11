/*
 * Draws a level as a row of rounded segments. The setters store their values and schedule a
 * repaint, and painting asks litSegments() how many segments to colour.
 */
#include "region/LevelIndicator.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

LevelIndicator::LevelIndicator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LevelIndicator"));
}

void LevelIndicator::setMinValue(double value)
{
    m_min = value;
    update();
}

void LevelIndicator::setMaxValue(double value)
{
    m_max = value;
    update();
}

void LevelIndicator::setDoubleValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

int LevelIndicator::litSegments() const
{
    // An empty or reversed range lights nothing and never reaches the division.
    if (m_max <= m_min)
        return 0;
    const double fraction = std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0);
    // Rounded to the nearest segment: in a range of 0 to 1, 0.03 lights none and 0.04 lights one.
    return static_cast<int>(std::round(fraction * kSegments));
}

void LevelIndicator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void LevelIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.3);
    const double gap = 2;
    // Sixteen segments have fifteen gaps between them: a width of 190 leaves 160, so 10 each.
    const double w = (width() - gap * (kSegments - 1)) / kSegments;
    const int lit = isEnabled() ? litSegments() : 0;
    for (int i = 0; i < kSegments; ++i) {
        QColor colour;
        if (i >= lit)
            colour = QColor(0xc9, 0xcd, 0xd3);
        else if (i < kSegments * 0.65)
            colour = QColor(0x2f, 0xb3, 0x5a);
        else if (i < kSegments * 0.85)
            colour = QColor(0xf0, 0xb4, 0x29);
        else
            colour = QColor(0xe5, 0x48, 0x4d);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(i * (w + gap), 0, w, height()), 1.5, 1.5);
    }
}
