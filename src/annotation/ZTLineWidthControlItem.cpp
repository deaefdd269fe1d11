/*
 * Drives one width button's looks from the mouse and calls the stored action when a left press is
 * released inside it; the action, not this class, marks the item selected.
 */
#include "annotation/ZTLineWidthControlItem.h"

#include <QMouseEvent>

ZTLineWidthControlItem::ZTLineWidthControlItem(QWidget* parent)
    : AnnotationImageButton(parent)
{
    setObjectName(QStringLiteral("ZTLineWidthControlItem"));
    setMouseTracking(true);
}

void ZTLineWidthControlItem::initWithNormalImage(const QString& normalImage, const QString& hoverImage,
                                                 const QString& downImage, Action action)
{
    setImageNames(normalImage, hoverImage, downImage);
    m_action = std::move(action);
    normal();
}

void ZTLineWidthControlItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mouseDown = true;
    pressed();
}

void ZTLineWidthControlItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a left press on this item; others are ignored and can pass to
    // the parent.
    if (event->button() != Qt::LeftButton || !m_mouseDown) {
        event->ignore();
        return;
    }
    m_mouseDown = false;
    if (!isInside(event->position())) {
        normal();
        return;
    }
    // No look is set here: the bar's action leaves the item selected and down.
    if (m_action)
        m_action(this);
}

void ZTLineWidthControlItem::enterEvent(QEnterEvent*)
{
    if (m_isSelected || m_mouseDown)
        pressed();
    else
        hover();
}

void ZTLineWidthControlItem::leaveEvent(QEvent*)
{
    if (m_isSelected)
        pressed();
    else
        normal();
}
