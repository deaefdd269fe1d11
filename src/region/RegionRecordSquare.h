#pragma once
// The recording boundary: a solid white line under orange dashes that march
// around the recorded region, one point every 70 milliseconds, and stand
// still while the recording is paused. It lies in the panel's window over
// the whole display; the panel gives it the region grown by 2 points on each
// side, so the 2-point line falls just outside the recorded pixels.
//
// The rectangle is in the view's points (origin bottom left, y upwards); the
// empty rectangle outlines nothing. The dash steps come from a timer of the
// main thread. The view takes no pointer input.
//
// Main thread only.

#include <QRectF>
#include <QRegion>
#include <QTimer>
#include <QWidget>

class RegionRecordSquare : public QWidget {
public:
    static constexpr int kStepMs = 70;
    static constexpr double kLineWidth = 2;
    static constexpr double kDashLength = 12;

    explicit RegionRecordSquare(QWidget* parent = nullptr);

    // Keeps the rectangle, starts the dashes afresh from phase 0, not paused.
    void setRecordRect(const QRectF& rect);
    QRectF recordRect() const { return mRecordRect; }
    // The dashes stand still (the steps go on without moving them).
    void setPausedAnimation(bool paused) { _isPaused = paused; }
    bool isPaused() const { return _isPaused; }
    // Ends the steps and sets the phase to 0.
    void stopAnimation();
    bool isAnimating() const { return m_steps.isActive(); }

    // The pixels the outline covers (the view's top-left coordinates); empty
    // for the empty rectangle.
    QRegion strokeRegion() const;

    qint64 phase() const { return _phase; }
    // One step of the dashes (what the timer runs).
    void step();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF mRecordRect;
    bool _isPaused = false;
    qint64 _phase = 0;
    QTimer m_steps;
};
