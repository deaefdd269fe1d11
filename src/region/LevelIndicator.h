#pragma once
// The recording toolbar's audio level meter: a row of segments lit from the
// left in proportion to the value (green, then amber, then red near the
// top), between a minimum and a maximum value. Disabled, it is drawn greyed
// at alpha 0.3.
//
// Main thread only.

#include <QWidget>

class LevelIndicator : public QWidget {
public:
    static constexpr int kSegments = 16;

    explicit LevelIndicator(QWidget* parent = nullptr);

    void setMinValue(double value);
    double minValue() const { return m_min; }
    void setMaxValue(double value);
    double maxValue() const { return m_max; }
    // Kept as given; drawn within the range.
    void setDoubleValue(double value);
    double doubleValue() const { return m_value; }
    // Segments lit for the value.
    int litSegments() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double m_min = 0;
    double m_max = 1;
    double m_value = 0;
};
