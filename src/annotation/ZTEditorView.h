#pragma once
// The drawing surface of the live annotation: a transparent view over the
// recorded region in the recording panel's window. It keeps no drawing state:
// every redraw asks its request delegate (the annotation manager) for the
// snapshots of all entities and draws them in order. A press asks for a new
// entity of the current tool, drags add drag points to it (the first drag
// adds the press's place first), and the release ends the stroke, dropping
// an entity that got no drag point.
//
// The view takes no mouse input of its own (Qt's events pass to its parent);
// the manager hands it the events the panel forwards (GraffitMouseEvent),
// whose global screen points it moves into its own points. Its frame is in
// its parent's points, origin bottom left, y upwards.
//
// Main thread only.

#include "annotation/GraffitMouseEvent.h"
#include "platform/Displays.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QVariantList>
#include <QWidget>
#include <memory>
#include <optional>

class ZTBasicCustomView;

// What the view asks of the manager. Every request has a default, answered
// when the delegate leaves it out.
class ZTEditorRequestDelegate {
public:
    virtual ~ZTEditorRequestDelegate() = default;
    // A new entity of the current tool for a press at the point, or none.
    virtual int EditorRequest_GetCurrentStatus(const QPointF& point, std::shared_ptr<ZTBasicCustomView>* entity)
    {
        return 0;
    }
    // Cursor feedback for a pointer move.
    virtual int EditorRequest_UpdateCurrentEntityMoveStatus(const QPointF& point,
                                                            std::shared_ptr<ZTBasicCustomView>* entity)
    {
        return 0;
    }
    // 0: no tool (the view forgets its current entity); anything else: draw on.
    virtual int EditorRequest_UpdateCurrentEntityDragStatus(const QPointF& point) { return 0; }
    virtual void EditorRequest_DidUpdateCurrentEntity() {}
    // The snapshots of every entity, in drawing order (EntitySnapshot.h).
    virtual QVariantList EditorRequest_getAllGraffitRect() { return {}; }
    virtual QImage EditorRequest_getCurrentImageFromTheRegion(const QRectF& rect) { return {}; }
};

class ZTEditorDelegate {
public:
    virtual ~ZTEditorDelegate() = default;
    // The entity is about to go: it was released without a single drag point.
    virtual void EditorDelegate_WillRemoveEntity(ZTBasicCustomView* entity) {}
};

class ZTEditorView : public QWidget {
    Q_OBJECT

public:
    // Drawing disabled; the entity being drawn is forgotten.
    explicit ZTEditorView(QWidget* parent = nullptr);

    // The frame in the parent's points (bottom left, y up).
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }

    void setEnable(bool enable) { m_enable = enable; }
    bool enable() const { return m_enable; }
    void setRequestDelegate(ZTEditorRequestDelegate* delegate) { m_requestDelegate = delegate; }
    ZTEditorRequestDelegate* requestDelegate() const { return m_requestDelegate; }
    void setDelegate(ZTEditorDelegate* delegate) { m_delegate = delegate; }
    ZTEditorDelegate* delegate() const { return m_delegate; }

    // Ignored while drawing is disabled.
    void mouseDown(const GraffitMouseEvent& event);
    void mouseDragged(const GraffitMouseEvent& event);
    void mouseUp(const GraffitMouseEvent& event);
    void mouseMoved(const GraffitMouseEvent& event);

    // The event's location in the view's points.
    QPointF viewPoint(const GraffitMouseEvent& event) const;
    // The view's bottom-left corner in global screen points.
    QPointF screenOriginOfView() const;

    // How the window's place on the desktop becomes screen points; the
    // current displays' when none was given.
    void setCoordinateSpace(const platform::CoordinateSpace& space) { m_space = space; }

    // The entity being drawn (shared by every view; one exists at a time).
    static std::shared_ptr<ZTBasicCustomView> currentEntity();

    // Draws every snapshot into the painter of a device the view's size.
    void drawAnnotations(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF windowOriginOnScreen() const;
    QPointF originInWindow() const;

    QRectF m_frame;
    std::optional<QPointF> m_pressPoint; // of the entity being drawn
    bool m_enable = false;
    ZTEditorRequestDelegate* m_requestDelegate = nullptr;
    ZTEditorDelegate* m_delegate = nullptr;
    mutable std::optional<platform::CoordinateSpace> m_space;
};
