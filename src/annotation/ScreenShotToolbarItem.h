#pragma once
// One image button of the annotation palette: a tool (with its tool
// identifier) or a command (undo, erase all; no identifier). The selected
// tool keeps its down look; a press shows the down look and the release
// inside performs the click.
//
// Main thread only.

#include "annotation/AnnotationImageButton.h"

class ScreenShotToolbarItem : public AnnotationImageButton {
    Q_OBJECT

public:
    explicit ScreenShotToolbarItem(QWidget* parent = nullptr);

    // Stores the image names and shows the normal one; clears the press,
    // the selection and the tool identifier.
    void updateNormalImage(const QString& normalImage, const QString& hoverImage, const QString& downImage);
    // After updateNormalImage, which clears it; a null text for none.
    void setControlID(const QString& controlID) { mControlID = controlID; }
    QString controlID() const { return mControlID; }
    void setIsSelected(bool selected) { m_isSelected = selected; }
    bool isSelected() const { return m_isSelected; }
    bool isMouseDown() const { return m_isMouseDown; }
    // The palette's items show no tool tips: the text is only kept.
    void setToolTip(const QString& toolTip) { m_toolTip = toolTip; }
    QString keptToolTip() const { return m_toolTip; }

    // The pointer handling, also used when the bar hands on a press.
    void mouseDownAt(const QPointF& position);
    void mouseUpAt(const QPointF& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString mControlID;
    QString m_toolTip;
    bool m_isMouseDown = false;
    bool m_isSelected = false;
};
