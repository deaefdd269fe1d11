#pragma once
// A horizontal audio level meter of lit segments, like a discrete level
// indicator: a value from 0 to its maximum, green, then amber near the top.
// Main thread only.

#include <QWidget>

class LevelMeter : public QWidget {
public:
    explicit LevelMeter(QWidget* parent = nullptr);

    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    float value() const { return m_value; }
    void setValue(float value);

    QSize sizeHint() const override { return {160, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_maxValue = 20.0;
    float m_value = 0.0f;
};
