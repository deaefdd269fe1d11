/*
 * Runs a press-and-release state machine for an image button and picks its look from two flags,
 * pressed and selected. A click needs mouseDownAt followed by mouseUpAt inside the item. Selection
 * is set from outside through setIsSelected; a click does not change it here.
 */
#include "annotation/ScreenShotToolbarItem.h"

#include <QMouseEvent>

ScreenShotToolbarItem::ScreenShotToolbarItem(QWidget* parent)
    : AnnotationImageButton(parent)
{
}

void ScreenShotToolbarItem::updateNormalImage(const QString& normalImage, const QString& hoverImage,
                                              const QString& downImage)
{
    setImageNames(normalImage, hoverImage, downImage);
    normal();
    m_isMouseDown = false;
    m_isSelected = false;
    mControlID = QString();
}

void ScreenShotToolbarItem::mouseDownAt(const QPointF&)
{
    m_isMouseDown = true;
    pressed();
}

void ScreenShotToolbarItem::mouseUpAt(const QPointF& position)
{
    if (!m_isMouseDown)
        return;
    m_isMouseDown = false;
    if (!isInside(position)) {
        if (m_isSelected)
            pressed();
        else
            normal();
        return;
    }
    // Only a null identifier means a command, which drops its down look; an empty but non-null one
    // counts as a tool and keeps it.
    if (mControlID.isNull())
        normal();
    else
        pressed();
    click();
}

void ScreenShotToolbarItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    mouseDownAt(event->position());
}

void ScreenShotToolbarItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    mouseUpAt(event->position());
}

void ScreenShotToolbarItem::enterEvent(QEnterEvent*)
{
    if (m_isSelected || m_isMouseDown)
        pressed();
    else
        hover();
}

void ScreenShotToolbarItem::leaveEvent(QEvent*)
{
    // A held press is not considered, so an unselected item loses its down look here and
    // enterEvent restores it on return.
    if (m_isSelected)
        pressed();
    else
        normal();
}
