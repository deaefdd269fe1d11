#pragma once
// One line width of the style bar (3, 6 or 9 points), shown as one of three
// images. The chosen item keeps its down look while the pointer passes over
// it; a press shows the down look and the release inside sends the action.
//
// Main thread only.

#include "annotation/AnnotationImageButton.h"

#include <functional>

class ZTGraffitSizeControlToolbar;

class ZTLineWidthControlItem : public AnnotationImageButton {
    Q_OBJECT

public:
    using Action = std::function<void(ZTLineWidthControlItem*)>;

    explicit ZTLineWidthControlItem(QWidget* parent = nullptr);
    // The images by name; the action runs on a click.
    void initWithNormalImage(const QString& normalImage, const QString& hoverImage, const QString& downImage,
                             Action action);

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int lineWidth) { m_lineWidth = lineWidth; }
    ZTGraffitSizeControlToolbar* superController() const { return m_superController; }
    void setSuperController(ZTGraffitSizeControlToolbar* bar) { m_superController = bar; }
    bool isMouseDown() const { return m_mouseDown; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Action m_action;
    bool m_mouseDown = false;
    bool m_isSelected = false;
    int m_lineWidth = 0;
    ZTGraffitSizeControlToolbar* m_superController = nullptr;
};
