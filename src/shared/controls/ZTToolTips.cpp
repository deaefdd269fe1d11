/*
 * Shows one tool tip for the whole process, in a window that takes no input and appears beside the
 * pointer. Callers store a text with setToolTips and then call showToolTips, which starts a
 * single-shot timer; when it fires, showPending measures the label, chooses a frame and fades the
 * window in. hiddenToolTips stops the timer and fades out. Visibility follows one value: setAlpha
 * shows the window above 0 and hides it at 0, whether the animation or a direct call sets it.
 */
#include "shared/controls/ZTToolTips.h"

#include "platform/WindowGeometry.h"
#include "platform/X11Connection.h"
#include "shared/ToolScreen.h"
#include "shared/controls/RecordedAreaClearance.h"

#include <QCursor>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

ZTToolTips* g_shared = nullptr;

// The label's place inside the box: its margins there.
const QPointF kLabelOrigin(8, 5);
const QColor kBorder(213, 216, 221);
const QColor kText(0x3b, 0x40, 0x48);

} // namespace

// ------------------------------------------------------------ the back view

ToolTipsBackView::ToolTipsBackView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF ToolTipsBackView::boxRect() const
{
    // The view fills the tool-tip window, its parent.
    const QWidget* w = parentWidget();
    if (!w)
        return QRectF();
    // Qt's y runs down, so the spare kExtraHeight lies above the box and the spare kExtraWidth to
    // its right. paintEvent and the mask in showPending both use this rectangle.
    const double width = w->width() - ZTToolTips::kExtraWidth;
    const double height = w->height() - ZTToolTips::kExtraHeight;
    if (width <= 0 || height <= 0)
        return QRectF();
    // At the bottom left of the window, as the model's (0, 0) origin puts it.
    return QRectF(0, w->height() - height, width, height);
}

void ToolTipsBackView::paintEvent(QPaintEvent*)
{
    const QRectF box = boxRect();
    if (box.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// ---------------------------------------------------------- the shared window

ZTToolTips::ZTToolTips()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("ZTToolTips"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Asked once; fading, opacity and the window mask depend on this answer for the window's life.
    m_compositing = platform::X11Connection::isCompositingManagerRunning();

    mBackView = new ToolTipsBackView(this);
    mTooltipsLabel = new QLabel(this);
    mTooltipsLabel->setTextFormat(Qt::PlainText);
    QFont font = mTooltipsLabel->font();
    font.setPixelSize(12);
    mTooltipsLabel->setFont(font);
    QPalette palette = mTooltipsLabel->palette();
    palette.setColor(QPalette::WindowText, kText);
    mTooltipsLabel->setPalette(palette);

    m_pendingTimer = new QTimer(this);
    m_pendingTimer->setSingleShot(true);
    m_pendingTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pendingTimer, &QTimer::timeout, this, &ZTToolTips::showPending);

    // The animation finds alpha by name at run time, so renaming the property would stop fades
    // without a compile error.
    m_fade = new QPropertyAnimation(this, "alpha", this);
    bIsHidden = false;
    setAlpha(0);
}

ZTToolTips* ZTToolTips::sharedTooltipsWindow()
{
    if (!g_shared)
        g_shared = new ZTToolTips; // kept for the process
    return g_shared;
}

bool ZTToolTips::exists()
{
    return g_shared != nullptr;
}

void ZTToolTips::setToolTips(const QString& text)
{
    sharedTooltipsWindow()->m_pendingText = text;
}

void ZTToolTips::showToolTips()
{
    ZTToolTips* tips = sharedTooltipsWindow();
    tips->bIsHidden = false;
    tips->startTimer();
}

void ZTToolTips::hiddenToolTips()
{
    if (!g_shared)
        return;
    g_shared->bIsHidden = true;
    g_shared->m_pendingTimer->stop();
    g_shared->fadeTo(0, kFadeOut);
}

void ZTToolTips::cancelShowToolTips()
{
    // The timer keeps running, but showPending finds the flag and returns. A tip already on screen
    // stays.
    if (g_shared && !g_shared->isShowing())
        g_shared->bIsHidden = true;
}

bool ZTToolTips::isWaiting() const
{
    return m_pendingTimer->isActive();
}

int ZTToolTips::remainingWait() const
{
    return m_pendingTimer->isActive() ? m_pendingTimer->remainingTime() : -1;
}

void ZTToolTips::startTimer()
{
    // A repeated call begins the wait anew, so the tip comes once the calls have paused.
    m_pendingTimer->stop();
    m_pendingTimer->start(isShowing() ? kShowDelayWhileVisible : kShowDelay);
}

QRectF ZTToolTips::windowFrame(const QSizeF& labelSize, const QPointF& labelOrigin, const QPointF& mouse,
                               const QRectF& screenFrame)
{
    const double width = labelSize.width() + 2 * labelOrigin.x() + kExtraWidth;
    const double height = labelSize.height() + 2 * labelOrigin.y() + kExtraHeight;
    double x = mouse.x() + 12;
    // With the pointer at 1900, a screen ending at 1920 and a width of 100, x is 1912 and the
    // right edge 2012, so x becomes 1807. An empty screen frame skips this.
    if (!screenFrame.isEmpty() && x + width > screenFrame.x() + screenFrame.width())
        x -= width + 5;
    return QRectF(x, mouse.y(), width, height);
}

void ZTToolTips::showPending()
{
    if (bIsHidden)
        return;
    mTooltipsLabel->setText(m_pendingText);
    mTooltipsLabel->adjustSize();
    const QSizeF labelSize = mTooltipsLabel->size();

    const QPointF mouse = platform::WindowGeometry::specPointFromQtPoint(QCursor::pos());
    const std::optional<ScreenInfo> screen = ToolScreen::getScreenInfoWithPoint(mouse);
    QRectF frame = windowFrame(labelSize, kLabelOrigin, mouse, screen ? screen->GetScreenFrame() : QRectF());
    // Over the area being recorded the tip would be in the video: below the
    // pointer instead, or no tip where its box is over the area there too.
    const auto box = [](const QRectF& window) {
        return QRectF(window.x(), window.y(), window.width() - kExtraWidth, window.height() - kExtraHeight);
    };
    if (RecordedAreaClearance::covers(box(frame))) {
        // In y-up points a frame at 500 with height 40 moves to 460, so its top edge is at the
        // pointer's height.
        const QRectF below = frame.translated(0, -frame.height());
        if (RecordedAreaClearance::covers(box(below))) {
            // Fading out also removes an earlier tip still on screen.
            fadeTo(0, kFadeOut);
            return;
        }
        frame = below;
    }
    // The window is sized first: the back view takes its rect(), and boxRect() computes from the
    // parent's size.
    setGeometry(platform::WindowGeometry::qtRectFromSpecRect(frame));
    mBackView->setGeometry(rect());
    mTooltipsLabel->move(int(kLabelOrigin.x()), int(kExtraHeight + kLabelOrigin.y()));
    // Without compositing the translucent surround cannot blend with the desktop, so the window is
    // cut to the box.
    if (!m_compositing) {
        QPainterPath box;
        box.addRoundedRect(mBackView->boxRect(), 4, 4);
        setMask(QRegion(box.toFillPolygon().toPolygon()));
    }
    fadeTo(1, kFadeIn);
}

void ZTToolTips::fadeTo(qreal target, int milliseconds)
{
    m_fade->stop();
    if (!m_compositing || m_alpha == target) {
        setAlpha(target);
        return;
    }
    m_fade->setDuration(milliseconds);
    // Starting from the present alpha avoids a jump when a fade is reversed: hiding at 0.4 runs
    // from 0.4 to 0.
    m_fade->setStartValue(m_alpha);
    m_fade->setEndValue(target);
    m_fade->start();
}

void ZTToolTips::setAlpha(qreal alpha)
{
    m_alpha = alpha;
    if (m_compositing)
        setWindowOpacity(alpha);
    // The animation comes here at each step; testing isVisible() makes show() and raise() run once
    // per appearance.
    if (alpha > 0 && !isVisible()) {
        show();
        raise();
    } else if (alpha <= 0 && isVisible()) {
        hide();
    }
}
