#pragma once
// One colour swatch of the style bar: the colour filled inside a border
// inset, framed by a 2-point grey line.
//
// Main thread only.

#include <QAbstractButton>
#include <QColor>

class ZTColorControlItem : public QAbstractButton {
    Q_OBJECT

public:
    explicit ZTColorControlItem(QWidget* parent = nullptr);

    QColor selectColor() const { return m_color; }
    // An invalid colour: red.
    void setSelectColor(const QColor& color);
    void setBorderLineWidth(int width);
    int borderLineWidth() const { return m_borderLineWidth; }
    void setBorderRadius(double radius);
    double borderRadius() const { return m_borderRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = QColor::fromRgbF(1, 0, 0, 1);
    int m_borderLineWidth = 1;
    double m_borderRadius = 0;
};
