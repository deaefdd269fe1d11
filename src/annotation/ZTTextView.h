#pragma once
// A committed text annotation: the text typed into a text window, with that
// window's frame (global screen points, y upwards), text colour and font at
// the time of the commit. It has no drag points and is never hit; the editor
// view draws it from its snapshot.
//
// Main thread only.

#include "annotation/ZTBasicCustomView.h"

#include <QFont>

class ZTTextView : public ZTBasicCustomView {
public:
    explicit ZTTextView(const QRectF& frame);

    QRectF frame() const { return mFrame; }
    void setText(const QString& text) { mText = text; }
    QString text() const { return mText; }
    void setFont(const QFont& font) { mFont = font; }
    QFont font() const { return mFont; }

private:
    QRectF mFrame;
    QString mText;
    QFont mFont;
};
