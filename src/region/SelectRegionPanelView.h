#pragma once
// The region size panel: a bar 50 points high just below the bottom-right
// corner of the selection, with the selection's width and height (fields with
// steppers; a typed size is kept within the steppers' range), a list of
// preset sizes whose text shows "x:y wxh", Cancel and OK. Every change goes to
// the delegate (the overlay), which hands the resulting rectangle back.
//
// Rectangles are in the parent's (the overlay's) local points: origin at its
// bottom-left corner, y upwards.
// Main thread only.

#include "region/RegionPanelDelegate.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RegionStepper;

class SelectRegionPanelView : public QWidget {
public:
    static constexpr int kPanelHeight = 50;

    // The panel with its controls, hidden, in `parent` (which it is placed in).
    static SelectRegionPanelView* loadFromNib(QWidget* parent);

    // The display the selection lies on: it bounds the steppers and the presets.
    void setDisplaySize(const QSizeF& size);
    QSizeF displaySize() const { return m_displaySize; }

    void changeLanguageText();
    // Places, fills and shows the panel; hides it for the zero rectangle.
    void setSelectedRegionRect(const QRectF& rect);
    void updateUIWithRegion(const QRectF& rect);
    QRectF selectedRegionRect() const { return mRect; }
    // The panel's frame in the parent's local points.
    QRectF frameInParent() const;

    RegionPanelDelegate* delegate() const { return m_delegate; }
    void setDelegate(RegionPanelDelegate* delegate) { m_delegate = delegate; }

    void actionForWidthStepper();
    void actionForHeightStepper();
    void actionForCancelSelectRegion();
    void actionForDidSelecteRegion();
    // The list chose the preset at `index` (below 0: nothing).
    void comboBoxSelectionDidChange(int index);

    QLabel* widthLabel() const { return mLabelWidth; }
    QLabel* heightLabel() const { return mLabelHeight; }
    QLineEdit* widthField() const { return mTextWidth; }
    QLineEdit* heightField() const { return mTextHeight; }
    RegionStepper* widthStepper() const { return mStepperWidth; }
    RegionStepper* heightStepper() const { return mStepperHeight; }
    QComboBox* sizeList() const { return mBoxSizeList; }
    QPushButton* cancelButton() const { return mBtnCancel; }
    QPushButton* okButton() const { return mBtnOK; }

private:
    explicit SelectRegionPanelView(QWidget* parent);
    void awakeFromNib();
    void typedWidth();
    void typedHeight();

    QWidget* mTextFiledBackView = nullptr;
    QLabel* mLabelWidth = nullptr;
    QLineEdit* mTextWidth = nullptr;
    QLabel* mLabelHeight = nullptr;
    QLineEdit* mTextHeight = nullptr;
    RegionStepper* mStepperWidth = nullptr;
    RegionStepper* mStepperHeight = nullptr;
    QComboBox* mBoxSizeList = nullptr;
    QPushButton* mBtnCancel = nullptr;
    QPushButton* mBtnOK = nullptr;

    QRectF mRect;
    QSizeF m_displaySize;
    RegionPanelDelegate* m_delegate = nullptr; // not owned
};
