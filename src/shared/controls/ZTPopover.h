#pragma once
// A popover: a view (in practice a drop-down view menu) in a borderless,
// shadowed window beside an anchor view, with a white rounded body and an
// arrow that points at the anchor. Edge 3 hangs it below the anchor with the
// arrow on top; when that would leave the anchor's display at the bottom it
// opens above the anchor with the arrow at the bottom (edge 1). It stays 13
// points inside the display's sides, the arrow still pointing at the anchor.
//
// A click anywhere outside the shown view (another application, elsewhere
// in this one, the arrow strip) closes it, as does Escape and a choice in a
// shown menu. Make one per opening with new; it frees itself, its window and
// the shown view when it closes, and never opens again.
//
// Placements are computed in model points (y up) and handed to Qt through
// platform::WindowGeometry. Main thread only.

#include "shared/controls/ZTViewMenu.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QPainter;
class QPainterPath;
class ZTPopover;

// The window's content: the shown view and the body and arrow behind it.
class PopoverWindowContentView : public QWidget {
public:
    static constexpr double kArrowHeight = 13;
    static constexpr double kArrowWidth = 13;

    PopoverWindowContentView(QWidget* popView, quint64 preferredEdge, QWidget* parent = nullptr);
    // Sizes the view for the edge: the shown view plus a 13-point arrow strip
    // on that side (none for an edge above 3), the shown view beside it.
    void updatePreferredEdge(quint64 edge);
    quint64 preferredEdge() const { return m_preferredEdge; }
    void setArrowOffset(double offset);
    double arrowOffset() const { return m_arrowOffset; }
    QWidget* popView() const { return m_popView; }

    // The arrow's left end along the body, held 8 points from either end.
    static double arrowStart(double boundsWidth, double arrowOffset);
    // Body and arrow as one outline, in the view's coordinates.
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_popView;
    quint64 m_preferredEdge = 3;
    double m_arrowOffset = 0;
};

class PopoverWindow : public QWidget {
public:
    // Room around the content for the shadow (Qt pixels).
    static constexpr int kShadowMargin = 10;

    PopoverWindow(QWidget* popView, QWidget* anchor, quint64 preferredEdge);

    // The placement of a content of that size (for edge 3) beside an anchor,
    // all in model points: the content's frame, the edge it ended on and the
    // arrow's offset.
    struct Placement {
        QRectF contentFrame;
        quint64 edge = 3;
        double arrowOffset = 0;
    };
    static Placement place(const QRectF& anchor, const QSizeF& contentSize, quint64 preferredEdge,
                           const QRectF& screenFrame);
    // The anchor's origin (its bottom-left corner) on the screen, in model
    // points; the zero point for an anchor without a window.
    static QPointF getOfViewOriginInScreen(const QWidget* view);
    // The anchor's frame on the screen, in model points.
    static QRectF anchorFrameInScreen(const QWidget* view);

    // The soft shadow and thin border a popover's body casts, for a content
    // outline already placed in the painter's coordinates.
    static void paintShadow(QPainter& painter, const QPainterPath& outline);

    ZTPopover* popover() const { return m_popover; }
    void setPopover(ZTPopover* popover) { m_popover = popover; }
    PopoverWindowContentView* contentView() const { return m_content; }
    // The content's frame in model points, as placed.
    QRectF contentFrame() const { return m_contentFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PopoverWindowContentView* m_content = nullptr;
    QPointer<ZTPopover> m_popover;
    QRectF m_contentFrame;
    bool m_compositing = false;
};

class ZTPopover : public QObject, public ZTViewMenuDelegate {
    Q_OBJECT
public:
    explicit ZTPopover(QObject* parent = nullptr);
    ~ZTPopover() override;

    // Shows the view beside the anchor (edge 3: below it). A view menu gets
    // the popover as its delegate. The popover takes the view.
    void popoverContentView(QWidget* view, QWidget* anchor, quint64 preferredEdge);
    // Hides and frees the window and the view; the popover frees itself.
    void closePopover();
    bool isOpen() const { return m_window != nullptr; }
    PopoverWindow* window() const { return m_window; }
    QWidget* contenView() const { return m_contenView; }

    // A choice in the shown menu closes the popover.
    void viewMenu(ZTViewMenu* menu, ZTViewMenuItem* didSelectedItem) override;

private:
    friend class PopoverWindow;
    QPointer<PopoverWindow> m_window;
    QPointer<QWidget> m_contenView;
    bool m_closed = false;
};
