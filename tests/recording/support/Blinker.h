#pragma once
// A square on top of everything, at root pixels of the test's choosing, that
// changes colour at every repaint, asked for 120 times a second (as often as
// the event loop gets to it): a picture that never stands still, for
// recordings that must hold a new frame at every tick.
//
// Main thread only; the test's event loop must run for it to change.

#include "support/TestEnvironment.h"

#include <QColor>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace testenv {

class Blinker : public QWidget {
public:
    explicit Blinker(const QRect& rect)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setGeometry(rect);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_step;
            repaint();
        });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(8);
        show();
        spinFor(800); // mapped and composited
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), QColor::fromHsv((m_step * 23) % 360, 255, 255));
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace testenv
