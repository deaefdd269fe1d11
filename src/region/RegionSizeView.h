#pragma once
// The size bubble of the region overlay: a 130 by 37 white label just above
// the selection's top-left corner that reads "x:y wxh", with a small pointer
// ("Tip-arrow") towards the selection's left edge. A child of the backdrop,
// which hands it its own bounds and every new selection.
//
// Rectangles are in the backdrop's local points (origin bottom left, y up).
// Main thread only.

#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QSvgRenderer;

class RegionSizeView : public QWidget {
public:
    explicit RegionSizeView(QWidget* parent);
    ~RegionSizeView() override;

    void setParentViewRect(const QRectF& rect);
    // Stores the selection, places the bubble and redraws it.
    void updateRegionSzie(const QRectF& rect);

    QRectF regionRect() const { return m_regionRect; }
    // The bubble's frame in the parent's local points.
    QRectF frameInParent() const { return m_frame; }
    // The size of the pointer image (0 by 0 when it is missing).
    QSizeF arrowSize() const;
    // Whether the pointer is drawn for the current selection.
    bool showsArrow() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF m_parentRect;
    QRectF m_regionRect;
    QRectF m_frame;
    QSvgRenderer* m_arrow = nullptr;
};
