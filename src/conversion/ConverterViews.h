#pragma once
// The small views of the converter window: an image that reports the pointer
// and clicks (the row's thumbnail and its play overlay), the drop area shown
// while the list is empty, the list that accepts dropped files, a button
// that changes its image while the pointer is over it, and the half of the
// bracket beside the rows whose outputs are joined.
//
// Main thread only.

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QStringList>
#include <QToolButton>
#include <functional>

class ClickableImage : public QLabel {
public:
    explicit ClickableImage(QWidget* parent = nullptr);
    std::function<void()> onEntered, onExited, onPressed, onReleased;
    // Sent on a release after a press inside (the view's action).
    std::function<void()> onClicked;
    void setBackgroundColor(const QColor& colour);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_pressed = false;
    QColor m_background;
};

// Hands dropped files (local paths, in order) to `onFiles`.
class DragDropImageView : public QLabel {
public:
    explicit DragDropImageView(QWidget* parent = nullptr);
    // Drawn at its natural size, centred, at 30 % opacity, above the label's text.
    void setImage(const QPixmap& image);
    std::function<void(const QStringList&)> onFiles;
    std::function<void()> onDoubleClick;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
};

class DragDropTableView : public QListWidget {
public:
    explicit DragDropTableView(QWidget* parent = nullptr);
    std::function<void(const QStringList&)> onFiles;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

class RowHoverButton : public QToolButton {
public:
    RowHoverButton(const QString& imageName, QWidget* parent = nullptr);
    void setHoverImage(const QString& imageName);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QIcon m_normal;
    QIcon m_hover;
};

// One half of a row's part of the join bracket, drawn over the row's whole
// height: the upper half runs from the row's top edge down to a tick at its
// middle that points at the row, the lower half from that tick to the bottom
// edge. Rows next to each other join their halves into one bracket.
class JoinMark : public QWidget {
public:
    enum class Half { Upper, Lower };
    JoinMark(Half half, QWidget* parent = nullptr);
    static constexpr int kWidth = 24;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Half m_half;
};

// The local paths a drag carries, in order; empty when it carries none.
QStringList droppedPaths(const class QMimeData* data);
