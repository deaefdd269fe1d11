#pragma once
// The white background of the style bar: rounded at the bottom, square at
// the top, where it meets the palette's box.
//
// Main thread only.

#include <QWidget>

class ZTSizeControlBackView : public QWidget {
    Q_OBJECT

public:
    explicit ZTSizeControlBackView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
