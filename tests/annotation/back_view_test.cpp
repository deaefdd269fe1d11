// The editor back view's drawing: nothing before it has a control, the box,
// the callout over the control and the pointer under the selected tool.

#include "annotation/RealtimeEditorBackView.h"

#include "annotation/support/AnnotationTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

using annotationtest::inked;
using annotationtest::pixel;

namespace {

QImage renderOf(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

struct BackViewFixture {
    QWidget toolbar;
    QWidget* control = nullptr;
    RealtimeEditorBackView* view = nullptr;
    BackViewFixture()
    {
        toolbar.resize(400, 140);
        control = new QWidget(&toolbar);
        control->setGeometry(66, 2, 24, 16); // centre 60 right of the view's left edge
        view = new RealtimeEditorBackView(&toolbar);
        view->setFrame(QRectF(18, 20, 364, 100));
    }
};

} // namespace

TEST(AnnotationBackView, NothingIsDrawnBeforeTheControlIsKnown)
{
    BackViewFixture f;
    f.view->setSubControlRect(QRectF(100, 10, 30, 30));
    const QImage image = renderOf(*f.view);
    QImage empty(image.size(), image.format());
    empty.fill(Qt::transparent);
    EXPECT_EQ(image, empty);
}

TEST(AnnotationBackView, TheShapesFollowTheControlAndTheToolItem)
{
    BackViewFixture f;
    f.view->setSubControlRect(QRectF(100, 10, 30, 30));
    EXPECT_TRUE(f.view->hasToolPointer());
    const auto pointer = f.view->toolPointerTriangle();
    EXPECT_EQ(pointer[0], QPointF(111, 42));
    EXPECT_EQ(pointer[1], QPointF(119, 50));
    EXPECT_EQ(pointer[2], QPointF(127, 42));

    f.view->showWithControl(f.control);
    const auto callout = f.view->calloutTriangle();
    EXPECT_EQ(callout[1], QPointF(60, 96));
    EXPECT_EQ(callout[0], QPointF(52, 80));
    EXPECT_EQ(callout[2], QPointF(68, 80));
    EXPECT_EQ(f.view->boxRect(), QRectF(0, 0, 364, 80));

    f.view->setSubControlRect(QRectF());
    EXPECT_FALSE(f.view->hasToolPointer());
    f.view->setSubControlRect(QRectF(100, 10, 0, 30));
    EXPECT_FALSE(f.view->hasToolPointer());
}

TEST(AnnotationBackView, TheBoxIsTranslucentWhiteAndThePointerOpaque)
{
    BackViewFixture f;
    f.view->setSubControlRect(QRectF(100, 10, 30, 30));
    f.view->showWithControl(f.control); // the palette is not built: no event loop ran
    const QImage image = renderOf(*f.view);
    const QColor box = pixel(image, 200.5, 20.5);
    EXPECT_NEAR(box.alpha(), 142, 2); // 0.557 of 255
    EXPECT_EQ(box.red(), 255);
    EXPECT_TRUE(inked(image, 60.5, 92.5));    // the callout's tip
    EXPECT_FALSE(inked(image, 40.5, 90.5));   // beside the callout
    EXPECT_FALSE(inked(image, 200.5, 85.5));  // above the box
    EXPECT_EQ(pixel(image, 119.5, 44.5).alpha(), 255); // the tool pointer
    EXPECT_NEAR(pixel(image, 135.5, 44.5).alpha(), 142, 2);
}
