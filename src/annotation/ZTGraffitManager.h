#pragma once
// The model and controller of the live annotation. While the recording
// panel's annotation editor is open, the panel owns one manager, gives it the
// tool and style the palette announces ("graffitStyleChanged") and forwards
// the mouse events that fall inside the recorded region. The manager keeps
// the ordered list of entities (oldest first; the drawing order), owns the
// drawing view that shows them, runs the text entry in a small window, and
// answers the drawing view's requests.
//
// Annotations live in memory only: they reach the video because they are
// drawn on screen over the recorded area.
//
// Coordinates: the region rectangle, pointer positions and text windows are
// in global screen points (origin at the bottom-left corner of the primary
// display, y upwards); entities are in the drawing view's points.
//
// Main thread only.

#include "annotation/GraffitMouseEvent.h"
#include "annotation/ZTEditorView.h"
#include "annotation/ZTTextWindow.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ZTBasicCustomView;
class ZTGraffitManager;

class ZTGraffitManagerDelegate {
public:
    virtual ~ZTGraffitManagerDelegate() = default;
    // A text window has just opened, or the user pressed on the open one:
    // keystrokes and clicks must now reach it.
    virtual void graffitManager(ZTGraffitManager* manager, ZTTextWindow* clickOnEditingTextWindow) {}
    // The text window was committed with Return: the typing is over and the
    // presses in the region are the drawing's again.
    virtual void graffitManagerDidEndTexting(ZTGraffitManager* manager) {}
};

class ZTGraffitManager : public ZTEditorRequestDelegate, public ZTEditorDelegate {
public:
    enum class Ordering { Below, Above };

    // No tool; width 3; red; the system font at 14 points; the drawing view
    // made, drawing disabled.
    ZTGraffitManager();
    ~ZTGraffitManager() override;
    ZTGraffitManager(const ZTGraffitManager&) = delete;
    ZTGraffitManager& operator=(const ZTGraffitManager&) = delete;

    void setDelegate(ZTGraffitManagerDelegate* delegate) { m_delegate = delegate; }
    ZTGraffitManagerDelegate* delegate() const { return m_delegate; }

    // Puts the drawing view into the host at the rectangle (host points,
    // bottom left, y up), ordered below or above the sibling.
    void addGraffitViewTo(QWidget* host, const QRectF& rect, Ordering ordering, QWidget* sibling);
    // Off also ends the text window's editing and forgets it.
    void setEditEnable(bool enable);

    // The tool identifier, or a null text for no tool.
    void updateGraffitID(const QString& graffitID);
    QString graffitID() const { return m_graffitID; }
    bool isNullControl() const { return m_graffitID.isEmpty(); }

    void setLineWidth(int lineWidth) { m_lineWidth = lineWidth; }
    int lineWidth() const { return m_lineWidth; }
    // Also recolours the text being typed.
    void setCurColor(const QColor& color);
    QColor curColor() const { return m_color; }
    // For the next text window; an open one keeps its font.
    void setCurFont(const QFont& font) { m_font = font; }
    QFont curFont() const { return m_font; }
    void setRegionRect(const QRectF& rect) { m_regionRect = rect; }
    QRectF regionRect() const { return m_regionRect; }

    void mouseDown(const GraffitMouseEvent& event);
    void mouseUp(const GraffitMouseEvent& event);
    void mouseMoved(const GraffitMouseEvent& event);
    void mouseDragged(const GraffitMouseEvent& event);

    bool isTexting() const;
    // Keeps the typed text (drops an empty box) and ends the typing, for a
    // press away from the text window, whatever tool is chosen by then.
    void endTexting();
    // Whether the point lies on the open text window or 20 points beside it.
    bool isMouseInTextingView(const QPointF& point) const;

    // Undo the last entity, whatever its kind.
    void cancel();
    // Erase every entity.
    void eraser();
    // Ends the editing period: the view leaves its host, the list empties,
    // and the manager does nothing more.
    void clear();

    // Where a text window of that size opens for a press at the pointer:
    // left edge at the pointer, centred on it vertically, then kept inside
    // the region on the right, at the bottom and (winning) at the top.
    static QRectF textWindowFrame(const QSizeF& size, const QPointF& pointer, const QRectF& region);

    ZTEditorView* editorView() const { return m_view; }
    ZTTextWindow* focus() const { return m_focus; }
    qsizetype entityCount() const { return static_cast<qsizetype>(m_entries.size()); }
    // The entity at an index of the list; none for a text window's place.
    std::shared_ptr<ZTBasicCustomView> entityAt(qsizetype index) const;
    ZTTextWindow* textWindowAt(qsizetype index) const;

    // Where the desktop's pixels meet screen points, for the drawing view,
    // the text windows and the pointer; the current displays' by default.
    void setCoordinateSpace(const platform::CoordinateSpace& space);
    // Where the pointer is, in screen points; reads the platform by default.
    void setPointerLocationSource(std::function<QPointF()> source) { m_pointerLocation = std::move(source); }

    // Requests of the drawing view.
    int EditorRequest_GetCurrentStatus(const QPointF& point, std::shared_ptr<ZTBasicCustomView>* entity) override;
    int EditorRequest_UpdateCurrentEntityMoveStatus(const QPointF& point,
                                                    std::shared_ptr<ZTBasicCustomView>* entity) override;
    int EditorRequest_UpdateCurrentEntityDragStatus(const QPointF& point) override;
    void EditorRequest_DidUpdateCurrentEntity() override;
    QVariantList EditorRequest_getAllGraffitRect() override;
    QImage EditorRequest_getCurrentImageFromTheRegion(const QRectF& rect) override { return {}; }
    void EditorDelegate_WillRemoveEntity(ZTBasicCustomView* entity) override;

private:
    // One place of the list: a drawn entity or the open text window.
    struct Entry {
        std::shared_ptr<ZTBasicCustomView> entity;
        QPointer<ZTTextWindow> textWindow;
    };

    void textFlow();
    void openTextWindow(const QPointF& pointer);
    void commitOrDropFocus();
    void removeEntryAt(std::size_t index);
    void redrawLater();
    QPointF pointerLocation() const;
    platform::CoordinateSpace coordinateSpace() const;

    QString m_graffitID;
    std::vector<Entry> m_entries;
    QPointer<ZTTextWindow> m_focus;
    int m_lineWidth = 3;
    QColor m_color;
    QFont m_font;
    QRectF m_regionRect;
    QPointer<ZTEditorView> m_view;
    ZTGraffitManagerDelegate* m_delegate = nullptr;
    bool m_cleared = false;
    mutable std::optional<platform::CoordinateSpace> m_space;
    std::function<QPointF()> m_pointerLocation;
};
