#pragma once
// The part of the desktop being recorded that the recording panel's small
// windows must keep off: whatever lies over it ends up in the video. The
// panel sets it while its toolbar sits outside the area and clears it
// otherwise (a whole display, a toolbar the user or the lack of room put
// over the area); with no area set, every window goes where it always goes.
//
// Rectangles in screen points (origin at the primary display's bottom-left
// corner, y up), as the model code keeps them.
//
// Main thread only.

#include <QComboBox>
#include <QRectF>
#include <initializer_list>

namespace RecordedAreaClearance {

void setArea(const QRectF& screenPoints);
void clear();
// Empty while none is set.
QRectF area();

// Whether a window at that frame would show over the area.
bool covers(const QRectF& frame);
// The first frame that keeps off the area; the first one when none does or
// no area is set.
QRectF firstClear(std::initializer_list<QRectF> frames);

// Moves the open list of a combo box off the area: above the box, else
// below it, as the display allows; where neither is clear it stays where Qt
// put it. Call right after QComboBox::showPopup().
void keepPopupClear(QComboBox* box);

} // namespace RecordedAreaClearance

// A combo box whose list opens off the area being recorded.
class AreaClearComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
};
