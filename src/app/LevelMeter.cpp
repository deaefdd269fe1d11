/*
 * Draws a value as a row of rounded segments, about one per unit of the maximum; the setters store
 * and request a repaint, and paintEvent works out the rest.
 */
#include "app/LevelMeter.h"

#include <QPainter>
#include <cmath>

LevelMeter::LevelMeter(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setMaxValue(double value)
{
    // Must stay above zero, since paintEvent divides by it.
    m_maxValue = value > 0 ? value : 1.0;
    update();
}

void LevelMeter::setValue(float value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int segments = std::max(1, static_cast<int>(std::lround(m_maxValue)));
    const qreal gap = 2.0;
    const qreal width = (this->width() - gap * (segments - 1)) / segments;
    // Rounds up, so 0.1 of 20 lights one segment; the tiny subtraction keeps rounding noise at 13
    // from lighting a fourteenth.
    const int lit = static_cast<int>(std::ceil(m_value * segments / m_maxValue - 1e-6));
    for (int i = 0; i < segments; ++i) {
        QColor colour(0xdd, 0xe0, 0xe5);
        if (i < lit)
            colour = i >= segments * 0.85 ? QColor(0xe5, 0x48, 0x4d)
                     : i >= segments * 0.65 ? QColor(0xf0, 0xa2, 0x02)
                                            : QColor(0x30, 0xa4, 0x6c);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(i * (width + gap), 1, width, height() - 2), 2, 2);
    }
}
