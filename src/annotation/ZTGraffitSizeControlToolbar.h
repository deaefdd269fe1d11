#pragma once
// The style bar below the annotation palette, built for the tool in use:
// three line widths (3, 6, 9) for the drawing tools or a font-size list (9 to
// 96) for text, then a colour palette (the current colour, black, white and
// 24 more). It remembers the last width, colour and font chosen on it, which
// every rebuilt view starts from (the font list shows the last size, "14"
// until one is chosen: the size the text gets), and tells its delegate, the
// palette, after each choice.
//
// Frames (bottom left, y up), in a background 42 points high:
//   widths  (0, 0, 106, 42): items 32 x 32 at x 0, 37, 74, y 5
//   font    a pop-up (5, 9, 75, 24)
//   colours at 116 beside the widths, 90 beside the font: the current
//           colour (0, 5, 32, 32), black (40, 22, 14, 14), white (40, 5,
//           14, 14), then two rows of 12 swatches 14 x 14 from x 57, every
//           17 points, at y 22 and 5; 258 wide in all.
//
// Main thread only.

#include "annotation/ZTColorControlItem.h"
#include "annotation/ZTLineWidthControlItem.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

class QComboBox;
class QObject;
class QWidget;
class ZTGraffitSizeControlToolbar;
class ZTSizeControlBackView;

class ZTGraffitSizeControlToolbarDelegate {
public:
    virtual ~ZTGraffitSizeControlToolbarDelegate() = default;
    // A width, colour or font was chosen on the bar (never for a build or close).
    virtual void graffitSizeControlToolbarDidChange(ZTGraffitSizeControlToolbar* bar) {}
};

class ZTGraffitSizeControlToolbar {
public:
    // Width 6, no colour, no font, no view.
    ZTGraffitSizeControlToolbar() = default;
    ZTGraffitSizeControlToolbar(const ZTGraffitSizeControlToolbar&) = delete;
    ZTGraffitSizeControlToolbar& operator=(const ZTGraffitSizeControlToolbar&) = delete;

    void setDelegate(ZTGraffitSizeControlToolbarDelegate* delegate) { m_delegate = delegate; }
    ZTGraffitSizeControlToolbarDelegate* delegate() const { return m_delegate; }

    // The bar's view for the tool (owned by whoever takes it into a parent),
    // or none for no tool. The other two arguments play no part.
    QWidget* getSizeControlToolbarWithControlID(const QString& controlID, QWidget* relativeTo = nullptr,
                                                QObject* actionTarget = nullptr);
    // Takes the current view away; the last choices stay.
    void close();

    double selectedLineWidth() const { return mLastSelectedLineWidth; }
    // Red when none was chosen.
    QColor selectedDrawColor() const;
    // The system font at 14 points when none was chosen.
    QFont selectedFont() const;

    // The controls' actions.
    void graffitLineWidthChnage(ZTLineWidthControlItem* item);
    void changeNewColor(ZTColorControlItem* swatch);
    void fontSizeDidChange(QComboBox* popUp);
    void changeSelectedLineWithItem(ZTLineWidthControlItem* item);

    // The 24 palette colours: every mix of 0, 128 and 255 (blue fastest)
    // but black, grey and white.
    static QList<QColor> getColorList();
    // The font sizes of the list, in order.
    static QStringList fontSizes();
    // The height of every view the bar builds, and the width of the widest
    // (the drawing tools': widths, then colours).
    static constexpr double kViewHeight = 42;
    static double widestViewWidth();

    QString controlID() const { return mControlID; }
    QWidget* contentView() const { return m_contentView; }
    ZTLineWidthControlItem* selectedItem() const { return mLastSelctedItem; }
    ZTColorControlItem* currentColorSwatch() const { return m_currentSwatch; }

private:
    QWidget* lineWidthControlView();
    QWidget* colorControlView();
    QComboBox* fontControlView();
    ZTColorControlItem* addSwatch(QWidget* part, const QRectF& frame, const QColor& color);
    void tellDelegate();

    QString mControlID;
    QPointer<ZTLineWidthControlItem> mLastSelctedItem;
    double mLastSelectedLineWidth = 6;
    QColor mLastSelectedColor;
    QFont mLastSelectedFont;
    bool m_hasFont = false;
    QPointer<QWidget> m_contentView;
    QPointer<ZTColorControlItem> m_currentSwatch;
    ZTGraffitSizeControlToolbarDelegate* m_delegate = nullptr;
};
