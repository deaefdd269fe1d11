#pragma once
// Click rings: every left or right press inside the recorded region, when
// the settings allow it, shows a coloured ring that grows from the pointer
// and fades out in about half a second, drawn in the recording panel's window
// so that the recording captures it.
//
//  - MouseAnimation: what one ring is (centre, press type, step 0 to 17);
//  - MouseAnimationView: one ring on screen, raised a step every 30 ms by a
//    timer of its own (17 steps), drawn in the click-effect colour of its
//    press type at every step;
//  - MouseAnimationManager: the one process-wide manager that puts new rings
//    into the panel's ring host view and removes finished ones every 0.3 s.
//
// Locations and frames are in the host view's points (origin bottom left,
// y upwards). Main thread only: the steps and the cleanup are timers of the
// main event loop.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <memory>

class MouseAnimation {
public:
    QPointF location() const { return mLocation; }
    void setLocation(const QPointF& location) { mLocation = location; }
    quint64 eventType() const { return mEventType; }
    void setEventType(quint64 type) { mEventType = type; }
    qint64 timestampIndex() const { return mTimestampIndex; }
    void setTimestampIndex(qint64 index) { mTimestampIndex = index; }

private:
    QPointF mLocation;
    quint64 mEventType = 0;
    qint64 mTimestampIndex = 0;
};

class MouseAnimationView : public QWidget {
public:
    static constexpr int kLastStep = 17;
    static constexpr int kStepMs = 30;
    static constexpr double kRingWidth = 2;

    explicit MouseAnimationView(QWidget* parent = nullptr);

    // Keeps the ring, starts its steps, shows it.
    void showMouseAnimation(std::unique_ptr<MouseAnimation> animation);
    bool isShowing() const { return m_isShowing; }
    const MouseAnimation* mouseAnimation() const { return mMouseAnimation.get(); }
    // One step (what the timer runs).
    void step();

    // The ring at a step in a view of that size: outer radius, and its colour
    // for the press type (left 1, right 3; none for other types) with the
    // alpha faded by step/16.
    static double outerRadius(const QSizeF& viewSize, qint64 step);
    static QColor ringColor(quint64 eventType, qint64 step);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<MouseAnimation> mMouseAnimation;
    bool m_isShowing = false;
    QTimer m_steps;
};

class MouseAnimationManager : public QObject {
public:
    static constexpr int kCleanupMs = 300;

    // Makes the shared manager with that host on first use; later calls make
    // the host the parent of this and later rings. Then the ring starts, with
    // the click-effect size around its location.
    static void addMouseAnimation(std::unique_ptr<MouseAnimation> animation, QWidget* parentView);
    static void addMouseAnimationViewToDeleteList(MouseAnimationView* view);
    // The shared manager, or none before the first ring.
    static MouseAnimationManager* sharedInstance();

    QWidget* provideView() const { return mProvideView; }
    qsizetype deleteListCount() const { return deleteList.size(); }
    // The cleanup: the finished views of the delete list leave it and their host.
    void updateDeleteCache();

private:
    explicit MouseAnimationManager(QWidget* parentView);
    void _addMouseAnimation(std::unique_ptr<MouseAnimation> animation);

    QList<QPointer<MouseAnimationView>> deleteList;
    QTimer m_DeleteTimer;
    // Not owned: a panel that is gone leaves no dangling host.
    QPointer<QWidget> mProvideView;
};
