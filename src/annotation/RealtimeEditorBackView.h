#pragma once
// The annotation editor's box under the recording toolbar: a translucent
// white rounded box with a callout pointing up at the toolbar's editor
// button. It hosts the tool palette and, along its bottom, the style bar the
// palette supplies; it marks the selected tool with a small white pointer;
// and it passes the palette's undo and erase-all on to its delegate, the
// recording panel, which may put a note in the style bar's place (why
// nothing can be drawn).
//
// Geometry (bottom left, y up) for a view W x H: the box (0, 0, W, H - 20);
// the callout (cx - 8, H - 20), (cx, H - 4), (cx + 8, H - 20) with cx the
// control's centre; the palette at (5, (H - 20) / 2 + 5, W - 10, its height);
// the style bar at (0, 0, W, its height); the tool pointer (c - 4, 42),
// (c + 4, 50), (c + 12, 42) with c the centre of the tool item's frame. The
// widest style bar and the palette fit a box of minimumBoxWidth().
//
// Main thread only.

#include "annotation/ZTScreenShotGraffitToolbar.h"

#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QWidget>
#include <array>

class QLabel;
class RealtimeEditorBackView;
class ZTScreenShotGraffitToolbar;

class RealtimeEditorBackViewDelegte {
public:
    virtual ~RealtimeEditorBackViewDelegte() = default;
    // Undo the last annotation.
    virtual void realtimeEditorActionForCancel(RealtimeEditorBackView* view) {}
    // Erase all annotations.
    virtual void realtimeEditorActionForEraser(RealtimeEditorBackView* view) {}
};

class RealtimeEditorBackView : public QWidget, public ZTScreenShotToolbarDelegate {
    Q_OBJECT

public:
    explicit RealtimeEditorBackView(QWidget* parent = nullptr);

    // The frame in the parent's points (bottom left, y up).
    void setFrame(const QRectF& frame);

    void setDelegate(RealtimeEditorBackViewDelegte* delegate) { m_delegate = delegate; }
    RealtimeEditorBackViewDelegte* delegate() const { return m_delegate; }

    // Remembers the control the callout points at and draws; the palette
    // follows in a later main-queue step.
    void showWithControl(QWidget* control);
    QWidget* control() const { return m_control; }
    // Builds the palette and sets it up (it chooses the rectangle).
    void initEditorToolbar();
    // The selected tool item's frame in the palette; an empty one: no pointer.
    void setSubControlRect(const QRectF& rect) { m_subControlRect = rect; }
    QRectF subControlRect() const { return m_subControlRect; }
    ZTScreenShotGraffitToolbar* palette() const { return m_palette; }
    QWidget* styleBarView() const { return m_styleBar; }
    // A text shown in the style bar's place, which it hides; an empty one
    // brings the style bar back.
    void setNote(const QString& text);
    QString note() const;
    QLabel* noteView() const { return m_note; }

    // The narrowest box that shows the palette and every style bar whole.
    static double minimumBoxWidth();

    // The shapes drawn, in the view's points (bottom left, y up).
    QRectF boxRect() const;
    std::array<QPointF, 3> calloutTriangle() const;
    std::array<QPointF, 3> toolPointerTriangle() const;
    bool hasToolPointer() const;

    void screenShotToolbar(ZTScreenShotToolbar* toolbar, QWidget* WillChangeSizeControlerToolbar) override;
    void screenShotToolbarActionForCanel(ZTScreenShotToolbar* toolbar) override;
    void screenShotToolbarActionForEraser(ZTScreenShotToolbar* toolbar) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    QPointer<QWidget> m_control;
    QRectF m_subControlRect;
    QPointer<ZTScreenShotGraffitToolbar> m_palette;
    QPointer<QWidget> m_styleBar;
    QLabel* m_note = nullptr;
    RealtimeEditorBackViewDelegte* m_delegate = nullptr;
};
