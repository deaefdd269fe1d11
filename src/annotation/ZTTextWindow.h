#pragma once
// The small borderless window in which a text annotation is typed. The
// annotation manager opens it at the pointer, keeps it as its focus while the
// user types, and at the next press outside it, or at Return, replaces it by
// a committed text entity (ZTTextView); Shift+Return starts a new line. The
// window grows downwards with its text, its top edge staying where it is.
//
// Its frame is kept in global screen points (origin at the bottom-left corner
// of the primary display, y upwards) and placed on the desktop through the
// coordinate space it is given.
//
// Main thread only.

#include "platform/Displays.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTextEdit;

class ZTTextWindow : public QWidget {
    Q_OBJECT

public:
    // The window, laid out in code; none when it cannot be made.
    static std::unique_ptr<ZTTextWindow> loadFromNib();

    void setCoordinateSpace(const platform::CoordinateSpace& space) { m_space = space; }

    QRectF frame() const { return m_frame; }
    // Moves the window; `display` repaints at once.
    void setFrame(const QRectF& frame, bool display);
    // The largest size growth may reach (no limit while empty).
    void setMaxSize(const QSizeF& size) { m_maxSize = size; }
    QSizeF maxSize() const { return m_maxSize; }
    // Shows the window in front and gives it the keyboard.
    void makeKeyAndOrderFront();
    // Activates the program with the window in front (the manager calls this
    // a moment after opening, when another program may have been active).
    void activateIgnoringOtherApps();
    void orderOut() { hide(); }

    // A default-constructed font: the system font at the system size. A point size
    // taller than the window makes the window that tall, keeping its origin.
    void setFont(const QFont& font);
    QFont textFont() const;
    // An invalid colour: black. Recolours the whole text at once.
    void setColor(const QColor& color);
    QColor textColor() const;
    QString text() const;
    // Replaces the text (what typing does, for callers that fill it in).
    void setText(const QString& text);

    // Whether the point (screen points) lies within 6 points of the frame.
    bool isClickOn(const QPointF& point) const;
    bool isEditing() const;
    // Read-only from now on, with no background.
    void endEditing();
    void registerFocusOn() {}
    void unregisterFocusOn() { endEditing(); }

    // After every change of the text: the height follows the text, the top
    // edge stays. `textHeight` is the height the text needs.
    void textDidChange(double textHeight);
    // The height the current text needs at the window's width.
    double fittingTextHeight() const;

    QTextEdit* textView() const { return m_textView; }

    // What Return (without Shift) does while the text is edited: the
    // manager commits the text. Without a handler Return does nothing.
    void setReturnHandler(std::function<void()> handler) { m_returnHandler = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ZTTextWindow();
    void applyFrame();

    QTextEdit* m_textView = nullptr;
    QRectF m_frame;
    QSizeF m_maxSize;
    bool m_editing = true;
    std::function<void()> m_returnHandler;
    std::optional<platform::CoordinateSpace> m_space;
};
