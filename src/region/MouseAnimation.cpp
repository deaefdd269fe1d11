/*
 * Shows a growing, fading ring for a click and disposes of it afterwards. The manager creates a
 * view in the host, places it around the click and hands it the animation. The view's timer then
 * raises the step, and each repaint derives radius and colour from that step alone. After the last
 * step the view queues itself with the manager, whose own timer hides and deletes queued views
 * that no longer show.
 */
#include "region/MouseAnimation.h"

#include "annotation/FrameGeometry.h"
#include "shared/AppSettings.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// ---------------------------------------------------------------- the ring

MouseAnimationView::MouseAnimationView(QWidget* parent)
    : QWidget(parent)
{
    // The ring lies over its host, so presses must pass through it to whatever is beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_steps.setInterval(kStepMs);
    m_steps.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_steps, &QTimer::timeout, this, [this] { step(); });
}

void MouseAnimationView::showMouseAnimation(std::unique_ptr<MouseAnimation> animation)
{
    mMouseAnimation = std::move(animation);
    m_steps.start();
    m_isShowing = true;
    update();
}

void MouseAnimationView::step()
{
    if (!mMouseAnimation)
        return;
    const qint64 index = mMouseAnimation->timestampIndex();
    // Ticks 1 to 17 raise the index from 0 to 17; the next one, after about 540 ms, ends the ring.
    if (index <= kLastStep - 1) {
        mMouseAnimation->setTimestampIndex(index + 1);
        update();
        return;
    }
    m_steps.stop();
    m_isShowing = false; // also when the last steps were never painted
    // The view is only queued, not deleted, because its own timer callback is still running.
    MouseAnimationManager::addMouseAnimationViewToDeleteList(this);
    update();
}

double MouseAnimationView::outerRadius(const QSizeF& size, qint64 step)
{
    // The radius starts at a quarter of the shorter side and grows by a sixteenth of that per
    // step. In a view of 64 by 64 it is 16 at step 0 and 32, touching the edges, at step 16.
    const float base = static_cast<float>(std::min(size.width(), size.height())) * 0.25f;
    const float d = base * 0.0625f;
    return static_cast<double>(step) * d + base;
}

QColor MouseAnimationView::ringColor(quint64 eventType, qint64 step)
{
    ArchivedColor color{0, 0, 0, 0};
    if (eventType == 1)
        color = AppSettings::getLeftMouseClickColor();
    else if (eventType == 3)
        color = AppSettings::getRightMouseClickColor();
    // An alpha of 0.8 is 0.4 at step 8 and 0 at step 16. Step 17 would make it negative, hence the
    // clamp below.
    const double alpha = color.a + static_cast<double>(step) * (color.a * -0.0625);
    return QColor::fromRgbF(static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
                            static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

void MouseAnimationView::paintEvent(QPaintEvent*)
{
    if (!mMouseAnimation)
        return;
    const qint64 i = mMouseAnimation->timestampIndex();
    const double w = width(), h = height();
    const double r = outerRadius(QSizeF(w, h), i);
    const QRectF outer(w / 2 - r, h / 2 - r, 2 * r, 2 * r);
    const QRectF inner = outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(outer);
    // Under the odd-even rule the inner ellipse cuts the hole. A radius of 2 or less leaves no
    // room for it and paints a solid disc.
    if (inner.width() > 0 && inner.height() > 0)
        path.addEllipse(inner);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, ringColor(mMouseAnimation->eventType(), i));
    if (i >= 16)
        m_isShowing = false;
}

// ---------------------------------------------------------------- the manager

namespace {

MouseAnimationManager*& sharedManager()
{
    static MouseAnimationManager* manager = nullptr;
    return manager;
}

} // namespace

MouseAnimationManager::MouseAnimationManager(QWidget* parentView)
    // Lives as long as the application.
    : QObject(QCoreApplication::instance())
    , mProvideView(parentView)
{
    m_DeleteTimer.setInterval(kCleanupMs);
    QObject::connect(&m_DeleteTimer, &QTimer::timeout, this, [this] { updateDeleteCache(); });
    m_DeleteTimer.start();
    // The application deletes the manager as its child; clearing the pointer keeps later calls
    // from reaching a dead object.
    QObject::connect(this, &QObject::destroyed, [] { sharedManager() = nullptr; });
}

MouseAnimationManager* MouseAnimationManager::sharedInstance()
{
    return sharedManager();
}

void MouseAnimationManager::addMouseAnimation(std::unique_ptr<MouseAnimation> animation, QWidget* parentView)
{
    // Only new rings go to the new host; those already running stay in the old one.
    if (MouseAnimationManager* manager = sharedManager())
        manager->mProvideView = parentView;
    else
        sharedManager() = new MouseAnimationManager(parentView);
    sharedManager()->_addMouseAnimation(std::move(animation));
}

void MouseAnimationManager::addMouseAnimationViewToDeleteList(MouseAnimationView* view)
{
    if (MouseAnimationManager* manager = sharedManager())
        manager->deleteList.append(view);
}

void MouseAnimationManager::_addMouseAnimation(std::unique_ptr<MouseAnimation> animation)
{
    if (!mProvideView || !animation)
        return;
    const double s = static_cast<double>(AppSettings::getMouseHotSpotSize());
    const QPointF at = animation->location();
    auto* view = new MouseAnimationView(mProvideView);
    // Centres the view on the click: size 60 at (100, 100) gives the frame (70, 70, 60, 60).
    FrameGeometry::setFrame(*view, QRectF(at.x() - s * 0.5, at.y() - s * 0.5, s, s));
    view->show();
    view->showMouseAnimation(std::move(animation));
}

void MouseAnimationManager::updateDeleteCache()
{
    // Collected first, because removing entries while looping over deleteList would upset the
    // iteration. A view destroyed along with its host appears here as a null pointer, and each
    // null collected removes one null entry from the list.
    QList<QPointer<MouseAnimationView>> finished;
    for (const QPointer<MouseAnimationView>& view : deleteList)
        if (!view || !view->isShowing())
            finished.append(view);
    for (const QPointer<MouseAnimationView>& view : finished) {
        deleteList.removeOne(view);
        if (view) {
            view->hide();
            view->deleteLater();
        }
    }
}
