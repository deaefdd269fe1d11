/*
 * Keeps three image names and paints whichever one was asked for last, stretched over the whole
 * widget. The names must be set before a look is chosen, because setting them neither changes the
 * shown image nor repaints.
 */
#include "annotation/AnnotationImageButton.h"

#include "annotation/AnnotationImages.h"

#include <QPainter>

AnnotationImageButton::AnnotationImageButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void AnnotationImageButton::setImageNames(const QString& normalImage, const QString& hoverImage,
                                          const QString& downImage)
{
    mNormalImageName = normalImage;
    mHoverImageName = hoverImage;
    mDownImageName = downImage;
}

void AnnotationImageButton::showImage(const QString& name)
{
    // An empty name leaves the previous image up, though the caller has already changed the
    // pressed flag.
    if (name.isEmpty() || name == m_shown)
        return;
    m_shown = name;
    update();
}

void AnnotationImageButton::normal()
{
    m_pressed = false;
    showImage(mNormalImageName);
}

void AnnotationImageButton::hover()
{
    m_pressed = false;
    showImage(mHoverImageName);
}

void AnnotationImageButton::pressed()
{
    m_pressed = true;
    showImage(mDownImageName);
}

void AnnotationImageButton::paintEvent(QPaintEvent*)
{
    if (m_shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    AnnotationImages::paint(painter, m_shown, QRectF(rect()));
}
