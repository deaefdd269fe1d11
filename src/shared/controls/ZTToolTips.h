#pragma once
// The application's own tool tips: one shared window, a white rounded box
// with one line of text that fades in beside the pointer after a short delay
// (0.5 s, or 0.25 s while a tip is still visible) and fades out when the
// pointer leaves the control. Buttons drive it through the class-level
// operations; the recording panel hides it. A tip that would show over the
// area being recorded (RecordedAreaClearance) opens below the pointer
// instead, or not at all where that is over the area too.
//
// The window's "alpha" is its opacity, 0 while hidden. With a compositing
// manager it fades; without one a window at alpha 0 is simply not shown.
// The text is shown as plain text.
//
// Main thread only; the timer and the fades run on the main event loop.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

// Draws the box: white, rounded with radius 4, over the window's box area.
class ToolTipsBackView : public QWidget {
public:
    explicit ToolTipsBackView(QWidget* parent = nullptr);
    // The box in the view's coordinates: (window width - 6) by (window
    // height - 22), at the bottom left; empty without a window (the parent
    // the view fills).
    QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ZTToolTips : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)
public:
    // Timings of the Part's state table, in milliseconds.
    static constexpr int kShowDelay = 500;
    static constexpr int kShowDelayWhileVisible = 250;
    static constexpr int kFadeIn = 100;
    static constexpr int kFadeOut = 750;
    // The window is this much wider and taller than its box.
    static constexpr double kExtraWidth = 6;
    static constexpr double kExtraHeight = 22;

    // The shared instance; made, and its window loaded (invisible), on first use.
    static ZTToolTips* sharedTooltipsWindow();
    // The text of the next tip (copied).
    static void setToolTips(const QString& text);
    // Starts the pending timer afresh (a timer not yet fired is cancelled).
    static void showToolTips();
    // Fades the tip out and drops a pending one; nothing before the first tip.
    static void hiddenToolTips();
    // A pending tip will not show, unless the window is showing right now.
    static void cancelShowToolTips();
    // True once the shared instance exists.
    static bool exists();

    bool isShowing() const { return m_alpha != 0; }
    void setIsNeedCancelShow(bool cancel) { bIsHidden = cancel; }
    bool isNeedCancelShow() const { return bIsHidden; }
    // True while the timer of a requested tip runs.
    bool isWaiting() const;
    // What is left of it, in milliseconds; -1 when none runs.
    int remainingWait() const;
    QString pendingText() const { return m_pendingText; }
    QLabel* label() const { return mTooltipsLabel; }

    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal alpha);

    // Where the window goes, in model points (y up): its size fits the label
    // (frame within the box given by labelOrigin and labelSize), its origin
    // is the pointer + (12, 0), and a window that would leave the pointer's
    // display at the right opens to the left of the pointer instead.
    static QRectF windowFrame(const QSizeF& labelSize, const QPointF& labelOrigin, const QPointF& mouse,
                              const QRectF& screenFrame);

private:
    ZTToolTips();
    void startTimer();
    void showPending();
    void fadeTo(qreal alpha, int milliseconds);

    ToolTipsBackView* mBackView = nullptr;
    QLabel* mTooltipsLabel = nullptr;
    QTimer* m_pendingTimer = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    QString m_pendingText;
    qreal m_alpha = 0;
    bool bIsHidden = false;
    bool m_compositing = false;
};
