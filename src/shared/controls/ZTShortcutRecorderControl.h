#pragma once
// The control in which the user records one hot key. A click starts
// recording; a key of the hot-key table pressed with at least one of
// control, option (Alt), shift and command (Super) finishes it, and the
// control then shows the hot key as the desktop names it, as every window of
// the program does ("Ctrl+Shift+F5", ToolHotKey::displayText). While
// recording it offers a snapback button (stop recording) and, with a
// complete hot key shown, a clear button.
//
// While it records with the keyboard focus, the program's own global hot
// keys are released (so the combination reaches this control and fires
// nothing); they are taken again when recording ends or the focus leaves.
// Any window losing the activation while recording clears the hot key.
//
// Main thread only.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class ZTShortcutRecorderControl;

// Every callback is optional.
class ZTRecordShortcutDelegate {
public:
    virtual ~ZTRecordShortcutDelegate() = default;
    // A hot key was recorded.
    virtual void shortcutRecordDidDone(ZTShortcutRecorderControl* control, const QString& keyValue,
                                       quint64 modifierFlagsValue)
    {
    }
    // Recording was left with the snapback button and no modifiers are shown.
    virtual void shortcutRecordDidCancel(ZTShortcutRecorderControl* control) {}
    // The hot key was cleared (clear button, or a window lost the activation).
    virtual void shortcutRecordClear(ZTShortcutRecorderControl* control) {}
};

class ZTShortcutRecorderControl : public QWidget {
    Q_OBJECT
public:
    explicit ZTShortcutRecorderControl(QWidget* parent = nullptr);
    ~ZTShortcutRecorderControl() override;

    // Shows a stored hot key: the mask as it is, the key name in upper case.
    void setOldShortcutKeyValue(const QString& keyValue, quint64 oldModifierFlagsMask);
    // The key name shown (upper case), or null.
    QString keyValue() const { return mTypedKeyValue; }
    // The modifier mask shown (ToolHotKey's bits).
    quint64 modifierFlagsValue() const { return mTypedModifierFlags; }
    void setClickPlaceholder(const QString& text);
    QString clickPlaceholder() const { return m_clickPlaceholder; }
    void setTypeShortcutPlaceholder(const QString& text);
    QString typeShortcutPlaceholder() const { return m_typeShortcutPlaceholder; }
    void setDelegate(ZTRecordShortcutDelegate* delegate) { m_delegate = delegate; }
    ZTRecordShortcutDelegate* delegate() const { return m_delegate; }
    void setUserInfo(const QVariantMap& info) { m_userInfo = info; }
    QVariantMap userInfo() const { return m_userInfo; }
    // Forgets the key name and the mask and zeroes both button rectangles.
    void clear();
    // The names of the current mask's modifiers, each followed by "+" ("Ctrl+Shift+").
    QString typedModifierFlagsStringValue() const;
    // The hot key as the control shows it ("Ctrl+Shift+F5"); empty without a key name.
    QString hotKeyText() const;

    bool isRecoding() const { return m_isRecoding; }
    // Recording and holding the keyboard focus: what the control draws and
    // what makes it take keys.
    bool isRecordingWithFocus() const;
    QRectF snapbackButtonRect() const { return m_snapbackButtonRect; }
    QRectF clearButtonRect() const { return m_clearButtonRect; }

    // The name of a key (upper case) for the hot-key table, or null: by the
    // X keycode when the event has one, else by Qt's key.
    static QString keyNameForKeyEvent(const QKeyEvent* event);

    QSize sizeHint() const override { return QSize(200, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    void startRecording();
    void leaveBySnapback();
    void clearByUser();
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    void activeWindowChanged();
    // Our global grabs are released exactly while recording with the focus.
    void updateGrabPause();
    void layoutButtons();

    ZTRecordShortcutDelegate* m_delegate = nullptr;
    QVariantMap m_userInfo;
    quint64 mTypedModifierFlags = 0;
    QString mTypedKeyValue;
    QString m_clickPlaceholder;
    QString m_typeShortcutPlaceholder;
    bool m_isRecoding = false;
    bool m_isMouseDown = false;
    bool m_isMouseEnter = false;
    QPointF m_mouse{-1, -1};
    QRectF m_snapbackButtonRect;
    QRectF m_clearButtonRect;
    bool m_pausingGrabs = false;
};
