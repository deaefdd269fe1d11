#pragma once
// A stepper: two small arrow buttons that raise or lower a whole number
// between a minimum and a maximum, repeating while held. The value never
// wraps. Only a press on an arrow runs the action; setting the value does not.
//
// Main thread only.

#include <QWidget>
#include <functional>

class QToolButton;

class RegionStepper : public QWidget {
public:
    explicit RegionStepper(QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Clamped to [minimum, maximum].
    void setValue(int value);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setIncrement(int increment) { m_increment = increment; }

    // Runs after each step the user makes.
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // What a press on the arrows does (for tests and key handling).
    void stepUp() { step(m_increment); }
    void stepDown() { step(-m_increment); }

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

private:
    void step(int delta);

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 99;
    int m_increment = 1;
    std::function<void()> m_action;
};
