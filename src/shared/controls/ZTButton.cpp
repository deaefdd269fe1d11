/*
 * Two buttons that show their pictures in different ways. ZTButton leaves the bezel to QPushButton
 * and paints title and images over it, at the places layoutFor() computes; sizeHint() reserves
 * room to match that layout. Its tool tip goes through the one window all such buttons share, so
 * the text is handed over on each entry. HoverButton lets QPushButton draw an icon and swaps that
 * icon as the pointer enters or leaves, or as the button itself moves or changes size.
 */
#include "shared/controls/ZTButton.h"

#include "shared/controls/ZTToolTips.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kImageGap = 9;
constexpr double kRightInset = 8;

} // namespace

// ------------------------------------------------------------------ ZTButton

ZTButton::ZTButton(QWidget* parent)
    : QPushButton(parent)
{
    // Enter and leave arrive whatever window is key.
    setAttribute(Qt::WA_Hover);
}

void ZTButton::setTitle(const QString& title)
{
    // Kept apart from QPushButton's own text, which would otherwise be drawn a second time with
    // the bezel.
    m_title = title;
    updateGeometry();
    update();
}

void ZTButton::setImage(const ControlImage& image)
{
    m_image = image;
    updateGeometry();
    update();
}

void ZTButton::setRightImage(const ControlImage& image)
{
    m_rightImage = image;
    updateGeometry();
    update();
}

void ZTButton::setEnabled(bool enabled)
{
    // Not virtual in Qt, so a call through a QWidget pointer passes this method by; changeEvent()
    // sets the opacity in that case.
    QPushButton::setEnabled(enabled);
    applyOpacity();
}

// The effect exists only while the button is disabled. Setting a null effect makes Qt delete the
// old one, so the pointer must not be used after that.
void ZTButton::applyOpacity()
{
    const qreal opacity = isEnabled() ? 1.0 : 0.5;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (opacity == 1.0) {
        if (effect)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// Centres image, gap and title as one group; the right image does not shift it. In a width of 200
// with a title of 60 and an image of 20, the title starts at (200 - 60 + 20 + 9) / 2 = 84.5 and
// the image at 84.5 - 9 - 20 = 55.5. The group thus runs from 55.5 to 144.5, around the middle at
// 100.
ZTButton::Layout ZTButton::layoutFor(const QSizeF& size, const QSizeF& titleSize, const QSizeF& imageSize,
                                     const QSizeF& rightImageSize)
{
    Layout layout;
    const double w = size.width();
    const double h = size.height();
    const bool hasTitle = !titleSize.isEmpty();
    const bool hasImage = !imageSize.isEmpty();
    if (hasTitle) {
        const double x = hasImage ? (w - titleSize.width() + imageSize.width() + kImageGap) / 2
                                  : (w - titleSize.width()) / 2;
        layout.title = QRectF(x, (h - titleSize.height()) / 2, titleSize.width(), titleSize.height());
    }
    if (hasImage) {
        const double x = hasTitle ? layout.title.x() - kImageGap - imageSize.width() : (w - imageSize.width()) / 2;
        layout.image = QRectF(QPointF(x, (h - imageSize.height()) / 2), imageSize);
    }
    if (!rightImageSize.isEmpty())
        layout.rightImage = QRectF(QPointF(w - kRightInset - rightImageSize.width(),
                                           (h - rightImageSize.height()) / 2),
                                   rightImageSize);
    return layout;
}

QSizeF ZTButton::titleSize() const
{
    // An invalid size counts as empty, which is how layoutFor() knows that there is no title.
    if (m_title.isEmpty())
        return QSizeF();
    const QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(m_title), metrics.height());
}

ZTButton::Layout ZTButton::currentLayout() const
{
    return layoutFor(size(), titleSize(), m_image.isNull() ? QSizeF() : m_image.size(),
                     m_rightImage.isNull() ? QSizeF() : m_rightImage.size());
}

QSize ZTButton::sizeHint() const
{
    const QSize base = QPushButton::sizeHint();
    // A title of 60 with a left image of 20 asks for 24 + 60 + 20 + 9 = 113.
    double width = 24 + titleSize().width();
    double height = titleSize().height();
    if (!m_image.isNull()) {
        width += m_image.size().width() + (m_title.isEmpty() ? 0 : kImageGap);
        height = std::max(height, m_image.size().height());
    }
    if (!m_rightImage.isNull()) {
        // Counted twice because the group is centred over the full width: room is needed on the
        // left as well, or the group would run into the right image. A right image of 10 adds 2 *
        // (10 + 8) = 36.
        width += 2 * (m_rightImage.size().width() + kRightInset);
        height = std::max(height, m_rightImage.size().height());
    }
    return QSize(std::max(base.width(), int(std::ceil(width))), std::max(base.height(), int(std::ceil(height + 10))));
}

void ZTButton::paintEvent(QPaintEvent* event)
{
    // The bezel has to come first, as it would cover the title and images.
    QPushButton::paintEvent(event);
    const Layout layout = currentLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!m_title.isEmpty()) {
        if (!m_titleColor.isValid())
            m_titleColor = Qt::black;
        painter.setFont(font());
        painter.setPen(m_titleColor);
        painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    }
    m_image.drawInRect(painter, layout.image);
    m_rightImage.drawInRect(painter, layout.rightImage);
}

void ZTButton::setToolTip(const QString& text)
{
    if (text == m_tooltip)
        return;
    // Stored before the checks below, so that the next entry shows the new text even when nothing
    // is shown now.
    m_tooltip = text;
    if (!underMouse() || !isVisible() || text.isEmpty() || !ZTToolTips::exists())
        return;
    ZTToolTips::setToolTips(text);
    // A tip on screen shows again with the new text; a due one takes it anyway.
    if (ZTToolTips::sharedTooltipsWindow()->isShowing())
        ZTToolTips::showToolTips();
}

void ZTButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (!m_tooltip.isEmpty()) {
        ZTToolTips::setToolTips(m_tooltip);
        ZTToolTips::showToolTips();
    }
}

void ZTButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    ZTToolTips::hiddenToolTips();
}

void ZTButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    // Also reached when a parent is enabled or disabled, which changes this button's state without
    // a call to its setEnabled().
    if (event->type() == QEvent::EnabledChange)
        applyOpacity();
}

bool ZTButton::event(QEvent* event)
{
    // The platform's tool tip never shows; ours does, on entering.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QPushButton::event(event);
}

// --------------------------------------------------------------- HoverButton

HoverButton::HoverButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setAttribute(Qt::WA_Hover);
}

HoverButton::HoverButton(const QRect& frame, const ControlImage& normalImage, const ControlImage& hoverImage,
                         QWidget* parent)
    : HoverButton(parent)
{
    m_hoverImage = hoverImage;
    setGeometry(frame);
    // Also puts the normal image on show, so the button is not blank before the pointer first
    // enters.
    setNormalImage(normalImage);
}

void HoverButton::setNormalImage(const ControlImage& image)
{
    m_normalImage = image;
    showImage(image);
}

// A null image leaves the present one standing, so a button without a hover image keeps its normal
// image under the pointer.
void HoverButton::showImage(const ControlImage& image)
{
    if (image.isNull())
        return;
    m_current = image;
    setIcon(image.icon());
    setIconSize(image.size().toSize());
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    showImage(m_hoverImage);
}

void HoverButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    showImage(m_normalImage);
}

// Chooses the image by where the pointer is now, since the button can move under a pointer that
// stands still. The pointer's position is global and rect() is local, hence the mapping.
void HoverButton::followPointer()
{
    if (!isVisible())
        return;
    const bool inside = rect().contains(mapFromGlobal(QCursor::pos()));
    showImage(inside ? m_hoverImage : m_normalImage);
}

void HoverButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    followPointer();
}

void HoverButton::moveEvent(QMoveEvent* event)
{
    QPushButton::moveEvent(event);
    followPointer();
}
