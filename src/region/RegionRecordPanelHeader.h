#pragma once
// The 22-point strip across the top of the recording toolbar, in place of a
// title bar: a grey fill with a line along its bottom edge, a centred title
// (the elapsed time and the state) in black Helvetica 13, and a 20-point icon
// 5 points left of the title. The title's steady part (the elapsed time) is
// drawn at full alpha, the rest at the title's alpha, which the panel
// switches between 1 and 0 to make the state blink while paused: the time
// can always be read.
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

    // The first `steadyLength` characters are the steady part.
    void setTitle(const QString& title, float alpha, qsizetype steadyLength = 0);
    QString title() const { return _title; }
    float titleAlpha() const { return _titleAlpha; }
    qsizetype steadyLength() const { return _steadyLength; }
    // The same title at another alpha.
    void setTitleAlpha(float alpha);
    void setImage(const ControlImage& image);
    ControlImage image() const { return _image; }
    // An invalid colour: no fill and no bottom line.
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return _backgroundColor; }

    // Where the title and the icon are drawn (the header's top-left
    // coordinates); empty rectangles for what is not there.
    QRectF titleRect() const;
    QRectF imageRect() const;
    // The part of the title rectangle the steady part takes (at its left).
    QRectF steadyRect() const;

    static constexpr double kImageSize = 20;
    static constexpr double kImageGap = 5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _backgroundColor;
    QString _title;
    float _titleAlpha = 1.0f;
    qsizetype _steadyLength = 0;
    ControlImage _image;
};
