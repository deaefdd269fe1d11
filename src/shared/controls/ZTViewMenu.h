#pragma once
// The drop-down menus of the main window's toolbar, drawn by the program:
// a ZTViewMenu of ZTViewMenuItem rows, shown in a ZTPopover. A command menu
// (behavior 0) sends the clicked row's action; a choice menu (behavior 1)
// also marks the clicked row selected and draws the marks.
//
// Rows are 36 points high (separators 15) and 68 + the widest title wide;
// the first row added is on top, with a margin of contentOffset.y above and
// below. A click tells the delegate first (the popover closes), then sends
// the action of an enabled row to its target with the row as sender.
//
// A menu owns its rows (Qt children); the popover that shows it frees both.
// Main thread only.

#include "shared/controls/ControlImage.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ZTViewMenu;
class ZTViewMenuItem;

class ZTViewMenuDelegate {
public:
    virtual ~ZTViewMenuDelegate() = default;
    // Told of every click on a row, separators and disabled rows included.
    virtual void viewMenu(ZTViewMenu* menu, ZTViewMenuItem* didSelectedItem) = 0;
};

class ZTViewMenuItem : public QWidget {
    Q_OBJECT
public:
    // What a click on an enabled row runs; the row is the sender.
    using Action = std::function<void(ZTViewMenuItem* sender)>;

    // A row of size 0 until laid out: enabled, no separator; a null title
    // becomes "". The action is not run once the target (when given) is gone.
    ZTViewMenuItem(const QString& title, Action action, QObject* target, QWidget* parent = nullptr);
    // A separator row: title "", no action or target.
    static ZTViewMenuItem* separateItem();

    void setImage(const ControlImage& image);
    ControlImage image() const { return m_image; }
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setIsSelected(bool selected);
    bool isSelected() const { return m_isSelected; }
    void setIsSeparateItem(bool separate);
    bool isSeparate() const { return m_isSeparate; }
    // The row's own enabled state (the widget stays enabled, so clicks on a
    // disabled row still reach the menu); a disabled row shows at half opacity.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_isEnabled; }
    // What a click on the row runs while it is disabled: telling the user
    // why it is (its tool tip says so too). None by default.
    void setDisabledAction(Action action) { m_disabledAction = std::move(action); }
    bool isEntered() const { return m_isEntered; }
    // A second image, kept for the caller; rows do not draw it.
    void setHilightImage(const ControlImage& image) { m_hilightImage = image; }
    ControlImage hilightImage() const { return m_hilightImage; }

    ZTViewMenu* viewMenu() const { return m_viewMenu; }
    Action theAction() const { return m_action; }
    QObject* theTarget() const { return m_target; }
    // True when the row has an action and its target (if it named one) lives.
    bool targetAnswersAction() const { return m_action && (!m_hasTarget || m_target); }

    // Width 2 x contentOffset.x + 20 + 8 + the widest title; height 15 for a
    // separator, else 36.
    void updateItemFrameWithMaxWidth(double maxTitleWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class ZTViewMenu;
    QFont titleFont() const;
    QPointF contentOffset() const;
    int behavior() const;

    ControlImage m_image;
    ControlImage m_hilightImage;
    QString m_title;
    bool m_isEntered = false;
    bool m_isEnabled = true;
    bool m_isSeparate = false;
    bool m_isSelected = false;
    ZTViewMenu* m_viewMenu = nullptr;
    Action m_action;
    Action m_disabledAction;
    QPointer<QObject> m_target;
    bool m_hasTarget = false;
};

class ZTViewMenu : public QWidget {
    Q_OBJECT
public:
    explicit ZTViewMenu(QWidget* parent = nullptr);

    // Takes the row (it becomes the menu's child), measures the widest title
    // and lays every row out.
    void addViewMenuItem(ZTViewMenuItem* item);
    QList<ZTViewMenuItem*> menuItems() const { return m_items; }

    // 0 command menu, 1 choice menu.
    void setBehavior(qint64 behavior) { m_behavior = behavior; }
    qint64 behavior() const { return m_behavior; }
    void setDelegate(ZTViewMenuDelegate* delegate) { m_delegate = delegate; }
    ZTViewMenuDelegate* delegate() const { return m_delegate; }
    // Helvetica 14; setting it does not lay the rows out again.
    void setItemFont(const QFont& font) { m_itemFont = font; }
    QFont itemFont() const { return m_itemFont; }
    // (20, 10); setting it lays the rows out again.
    void setContentOffset(const QPointF& offset);
    QPointF contentOffset() const { return m_contentOffset; }
    double maxTitleWidth() const { return m_maxTitleWidth; }

    // A click at that point in the menu, as a mouse release there does it.
    void clickAt(const QPointF& point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measureMaxTitleWidth();
    void layoutItems();

    QList<ZTViewMenuItem*> m_items;
    QFont m_itemFont;
    QPointF m_contentOffset{20, 10};
    double m_maxTitleWidth = 0;
    qint64 m_behavior = 0;
    ZTViewMenuDelegate* m_delegate = nullptr;
};
