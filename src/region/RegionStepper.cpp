/*
 * Two stacked arrow buttons step an integer that is kept within a range. A held arrow clicks again
 * after 400 ms and then every 40 ms. A step that changes the value runs the action, while the
 * setters here change it silently.
 */
#include "region/RegionStepper.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

RegionStepper::RegionStepper(QWidget* parent)
    : QWidget(parent)
{
    auto makeArrow = [this](Qt::ArrowType arrow) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(400);
        button->setAutoRepeatInterval(40);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setIconSize(QSize(8, 8));
        return button;
    };
    m_up = makeArrow(Qt::UpArrow);
    m_down = makeArrow(Qt::DownArrow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_up);
    column->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepDown(); });
}

void RegionStepper::setValue(int value)
{
    // std::clamp is undefined when the upper bound lies below the lower, so the minimum wins: a
    // range of 10 to 5 holds the value at 10.
    m_value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
}

void RegionStepper::setMinimum(int minimum)
{
    m_minimum = minimum;
    setValue(m_value);
}

void RegionStepper::setMaximum(int maximum)
{
    m_maximum = maximum;
    setValue(m_value);
}

void RegionStepper::step(int delta)
{
    const int before = m_value;
    setValue(m_value + delta);
    // At a limit the value stays put, so a held arrow stops running the action.
    if (m_value != before && m_action)
        m_action();
}
