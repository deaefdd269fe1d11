#pragma once
// A manager whose drawing view lies in a host window, as the recording panel
// sets it up: the host is 400 x 300 pixels at the top left of a 1000 x 800
// primary display, so its bottom-left corner is at screen point (0, 500);
// the view covers the host's points (50, 40, 300, 200), the region in screen
// points is (50, 540, 300, 200). Mouse events go in the view's own points.

#include "annotation/ZTGraffitManager.h"

#include "annotation/support/AnnotationTestSupport.h"

#include <QImage>
#include <QWidget>

namespace annotationtest {

class EditorFixture {
public:
    static constexpr double kViewX = 50, kViewY = 40, kViewWidth = 300, kViewHeight = 200;
    static constexpr double kScreenOriginX = 50, kScreenOriginY = 540; // the view's corner on screen

    EditorFixture();

    // Events at points of the view (sent in the host window's points).
    void down(double x, double y, int clickCount = 1);
    void dragTo(double x, double y);
    void up(double x, double y, int clickCount = 1);
    void move(double x, double y);
    // A stroke: press at the first point, drag through all, release at the last.
    void stroke(std::initializer_list<QPointF> points);

    // Where the pointer is for the text tool, in screen points.
    QPointF pointer;
    // The view's drawing, as the screen shows it.
    QImage render();

    QWidget host;
    ZTGraffitManager manager;
};

} // namespace annotationtest
