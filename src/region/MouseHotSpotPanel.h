#pragma once
// The click-effect sheet: whether presses are shown as rings at all, the
// colours of left-press and right-press rings, and the ring size, with a live
// preview circle. Nothing is stored until OK; Cancel leaves the settings as
// they were. The preferences sheet opens it on the main window.
//
//  - MouseClickColorView: a colour well; a press on it (while enabled) makes
//    it follow the sheet's colour panel, and it posts its colour to the
//    preview ("updateMouseHotSpotExampleColor", the colour as the object)
//    when it is synced to it. At most one well follows the panel: the one
//    pressed last.
//  - MouseHotSpotExampleView: the preview, a circle of the ring size in the
//    colour last posted.
//
// Main thread only.

#include <QColor>
#include <QColorDialog>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/NotificationCenter.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

inline const QString kUpdateMouseHotSpotExampleColorNotification = QStringLiteral("updateMouseHotSpotExampleColor");

class MouseClickColorView : public QWidget {
public:
    explicit MouseClickColorView(QWidget* parent = nullptr);
    ~MouseClickColorView() override;

    // White until a colour is set.
    void setColor(const QColor& color);
    QColor color() const { return mColor.isValid() ? mColor : QColor(Qt::white); }
    void setIsSyncToExample(bool sync) { _IsSyncToExample = sync; }
    bool isSyncToExample() const { return _IsSyncToExample; }
    void setEnabled(bool enabled) { _IsEnabled = enabled; }
    bool isEnabled() const { return _IsEnabled; }

    // The colour panel this well (and its sibling) follows.
    void setColorPanel(QColorDialog* panel) { m_colorPanel = panel; }
    // Told of a press before the well starts following (the sheet's own
    // press handling).
    void setPressHandler(std::function<void(MouseClickColorView*)> handler) { m_pressed = std::move(handler); }

    // A press: follow the colour panel, give it this colour, bring it up.
    void mouseDown();
    // A colour change in the panel while following.
    void changeColor(const QColor& color);
    // Stops following the panel.
    void stopFollowing();
    bool isFollowing() const { return m_following; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void postToExample();

    QColor mColor;
    bool _IsSyncToExample = false;
    bool _IsEnabled = true;
    bool m_following = false;
    QPointer<QColorDialog> m_colorPanel;
    QMetaObject::Connection m_colorConnection;
    QMetaObject::Connection m_closeConnection;
    std::function<void(MouseClickColorView*)> m_pressed;
};

class MouseHotSpotExampleView : public QWidget {
public:
    explicit MouseHotSpotExampleView(QWidget* parent = nullptr);

    void setHotSpotSize(qint64 size);
    qint64 hotSpotSize() const { return mHotSpotSize; }
    QColor color() const { return mColor; }
    void updateMouseHotSpotExampleColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mColor;
    qint64 mHotSpotSize = 0;
    platform::ScopedObserver m_observer;
};

class MouseHotSpotPanel : public QDialog {
public:
    static constexpr int kMinimumSize = 16;
    static constexpr int kMaximumSize = 96;

    explicit MouseHotSpotPanel(QWidget* parent = nullptr);

    // Fills the sheet from the settings (the opener sends it once).
    void initialize();
    void ChangeLanguageText();
    // Fills the sheet and runs it window-modal on the window; answers when
    // it has closed.
    void runSheetModalForWindow(QWidget* window);

    void onAnimateMouseClickEnabled();
    void changeMouseHotSpotSliderValue();
    void controlTextDidChange();
    void buttonClickOK();
    void buttonClickCancel();
    void closePanel();
    // A press on the sheet at a point of the box's coordinates: the well not
    // pressed stops following the colour panel.
    void mouseDown(const QPoint& inBox);

    QCheckBox* animateClicksBox() const { return cbtnAnimateMouseClicks; }
    MouseClickColorView* leftClickColorView() const { return leftClickColorView_; }
    MouseClickColorView* rightClickColorView() const { return rightClickColorView_; }
    QLineEdit* sizeField() const { return textMouseHotPhotSize; }
    QSlider* sizeSlider() const { return hotPhotSizeSlider; }
    MouseHotSpotExampleView* exampleView() const { return hotSpotExampleView; }
    QLabel* sizeLabel() const { return labelMouseHotPhotSize; }
    QColorDialog* colorPanel() const { return m_colorPanel; }
    QPushButton* okButton() const { return btnOK; }
    QPushButton* cancelButton() const { return btnCancel; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void reject() override;

private:
    QCheckBox* cbtnAnimateMouseClicks = nullptr;
    QLabel* labelLeftMouseClickColor = nullptr;
    QLabel* labelRightMouseClickColor = nullptr;
    QLabel* labelMouseHotPhotSize = nullptr;
    MouseClickColorView* leftClickColorView_ = nullptr;
    MouseClickColorView* rightClickColorView_ = nullptr;
    QLineEdit* textMouseHotPhotSize = nullptr;
    QSlider* hotPhotSizeSlider = nullptr;
    MouseHotSpotExampleView* hotSpotExampleView = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QFrame* m_box = nullptr;
    QColorDialog* m_colorPanel = nullptr;
    bool m_closing = false;
};
