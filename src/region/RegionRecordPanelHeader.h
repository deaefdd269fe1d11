#pragma once
// The 22-point strip across the top of the recording toolbar, in place of a
// title bar: a grey fill with a line along its bottom edge, a centred title
// (the elapsed time and the state) in black Helvetica 13 at the title's
// alpha, and a 20-point icon 5 points left of the title. The panel switches
// the title's alpha between 1 and 0 to make it blink while paused.
//
// Main thread only.

#include "shared/controls/ControlImage.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class RegionRecordPanelHeader : public QWidget {
public:
    explicit RegionRecordPanelHeader(QWidget* parent = nullptr);

    void setTitle(const QString& title, float alpha);
    QString title() const { return _title; }
    float titleAlpha() const { return _titleAlpha; }
    void setImage(const ControlImage& image);
    ControlImage image() const { return _image; }
    // An invalid colour: no fill and no bottom line.
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return _backgroundColor; }

    // Where the title and the icon are drawn (the header's top-left
    // coordinates); empty rectangles for what is not there.
    QRectF titleRect() const;
    QRectF imageRect() const;

    static constexpr double kImageSize = 20;
    static constexpr double kImageGap = 5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _backgroundColor;
    QString _title;
    float _titleAlpha = 1.0f;
    ControlImage _image;
};
