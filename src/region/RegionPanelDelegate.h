#pragma once
// What the region size panel tells its owner, the region overlay. The panel
// changes no rectangle itself: every change goes here, and the owner hands
// the resulting rectangle back through SelectRegionPanelView::setSelectedRegionRect.
// Rectangles are in overlay-local points.
//
// Main thread only.

#include <QRectF>

class SelectRegionPanelView;

class RegionPanelDelegate {
public:
    virtual ~RegionPanelDelegate() = default;
    // OK: the rectangle the panel shows.
    virtual void regionPanelDidSelectRegionRect(SelectRegionPanelView* panel, const QRectF& rect) = 0;
    // Cancel: the whole selection is abandoned.
    virtual void didCancelSelectRegion(SelectRegionPanelView* panel) = 0;
    // A width or height stepper (or a typed size) asks for this rectangle.
    virtual void regionPanelDidStepperForNewRect(SelectRegionPanelView* panel, const QRectF& rect) = 0;
    // A preset asks for this rectangle.
    virtual void regionPanelDidSelectStandardRegion(SelectRegionPanelView* panel, const QRectF& rect) = 0;
};
