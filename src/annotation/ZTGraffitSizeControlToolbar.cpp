/*
 * Builds the style view for one tool and remembers the choices made on it. The builder picks a
 * font list or three width buttons by tool ID, sets the colour part to its right and hands over
 * one parentless view. A user's choice goes from the control into the remembered members first and
 * to the delegate second, because the delegate reads it back through the getters. Later builds
 * start from those members, so choices outlast the views. Call close() before building again,
 * since a build replaces the stored view pointer. The controls hold a raw pointer to the bar,
 * which must outlive them or close them.
 */
#include "annotation/ZTGraffitSizeControlToolbar.h"

#include "annotation/AnnotationFonts.h"
#include "annotation/FrameGeometry.h"
#include "annotation/ZTColorControlItem.h"
#include "annotation/ZTLineWidthControlItem.h"
#include "annotation/ZTSizeControlBackView.h"
#include "shared/controls/RecordedAreaClearance.h"

#include <QComboBox>
#include <QStringList>

#include <algorithm>

namespace {

constexpr double kBarHeight = ZTGraffitSizeControlToolbar::kViewHeight;
constexpr double kPartGap = 10;
// The right edge of the last width item: 74 + 32 = 106.
constexpr double kWidthPartWidth = 106;
constexpr double kFontPartX = 5;
constexpr double kFontPartWidth = 75;
// The font list's size until one is chosen.
constexpr int kFirstFontSize = 14;
// The colour part's swatches (y up in the 42-point bar).
constexpr double kSwatch = 14;
constexpr double kSwatchStep = 17;
constexpr double kSwatchesX = 40;
// The rows span 22 to 36 and 5 to 19, so the gap between them is 3 points, the same as between
// columns.
constexpr double kUpperRowY = 22;
constexpr double kLowerRowY = 5;

struct WidthItem {
    QRectF frame;
    int lineWidth;
    const char* images; // the images' common prefix
};
// The remembered width has to match one of these for an item to start selected; the initial 6
// matches the middle one.
const WidthItem kWidthItems[] = {
    {{0, 5, 32, 32}, 3, "small"},
    {{37, 5, 32, 32}, 6, "mid"},
    {{74, 5, 32, 32}, 9, "large"},
};

} // namespace

QList<QColor> ZTGraffitSizeControlToolbar::getColorList()
{
    // Three levels for three channels give 27 mixes; dropping the 3 with equal channels leaves 24.
    // The order starts (0, 0, 128), (0, 0, 255), (0, 128, 0).
    const int levels[] = {0, 128, 255};
    QList<QColor> colors;
    for (int red : levels) {
        for (int green : levels) {
            for (int blue : levels) {
                if (red == green && green == blue)
                    continue; // black, grey and white
                // The float divisor matters: in whole numbers 128 / 255 would be 0.
                colors.append(QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f, 1));
            }
        }
    }
    return colors;
}

QStringList ZTGraffitSizeControlToolbar::fontSizes()
{
    return {QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
            QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("18"), QStringLiteral("24"),
            QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("64"), QStringLiteral("72"),
            QStringLiteral("96")};
}

namespace {

// The colour part: the current colour, black and white, then two rows.
double colorPartWidth()
{
    // Each row holds half the list, 12 swatches, after the black and white column. The last one
    // starts at 40 + 12 * 17 = 244 and ends at 258, the width answered.
    const auto half = static_cast<double>(ZTGraffitSizeControlToolbar::getColorList().size() / 2);
    return kSwatchesX + half * kSwatchStep + kSwatch;
}

} // namespace

double ZTGraffitSizeControlToolbar::widestViewWidth()
{
    // The wider first part decides: max(106, 5 + 75) + 10 + 258 = 374.
    return std::max(kWidthPartWidth, kFontPartX + kFontPartWidth) + kPartGap + colorPartWidth();
}

QColor ZTGraffitSizeControlToolbar::selectedDrawColor() const
{
    // A default QColor is invalid, so it doubles as the mark that no colour was chosen.
    return mLastSelectedColor.isValid() ? mLastSelectedColor : QColor::fromRgbF(1, 0, 0, 1);
}

// A default QFont cannot be told from a chosen one, so a separate flag records the choice.
QFont ZTGraffitSizeControlToolbar::selectedFont() const
{
    // What the font list shows is what is typed.
    return m_hasFont ? mLastSelectedFont : AnnotationFonts::systemFontOfSize(kFirstFontSize);
}

// ---------------------------------------------------------------- building

QWidget* ZTGraffitSizeControlToolbar::getSizeControlToolbarWithControlID(const QString& controlID, QWidget*, QObject*)
{
    // Forget the previous view's item before building, or selecting the remembered width would
    // first change the look of an item that is no longer in use. For text it stays null.
    mLastSelctedItem = nullptr;
    // An empty identifier builds nothing and leaves the stored view and control ID as they were.
    if (controlID.isEmpty())
        return nullptr;

    auto* background = new ZTSizeControlBackView();
    QRectF firstPart;
    // Only "text" gets the font list; every other identifier that is not empty gets the widths.
    if (controlID == QStringLiteral("text")) {
        QComboBox* fontPart = fontControlView();
        const QRectF fontFrame = FrameGeometry::frame(*fontPart);
        // The background needs its height before the list is placed, because y counts up from its
        // bottom. This width is provisional.
        FrameGeometry::setFrame(*background, QRectF(0, 0, fontFrame.width(), kBarHeight));
        fontPart->setParent(background);
        // Centred in the bar: (42 - 24) / 2 = 9, which replaces the y the list was built with.
        firstPart = QRectF(kFontPartX, (kBarHeight - fontFrame.height()) / 2, fontFrame.width(), fontFrame.height());
        FrameGeometry::setFrame(*fontPart, firstPart);
    } else {
        QWidget* widthPart = lineWidthControlView();
        firstPart = QRectF(0, 0, kWidthPartWidth, kBarHeight);
        FrameGeometry::setFrame(*background, firstPart);
        widthPart->setParent(background);
        FrameGeometry::setFrame(*widthPart, firstPart);
    }

    QWidget* colorPart = colorControlView();
    const QRectF colorFrame = FrameGeometry::frame(*colorPart);
    // 0 + 106 + 10 = 116 beside the widths, 5 + 75 + 10 = 90 beside the font list.
    const double colorX = firstPart.x() + firstPart.width() + kPartGap;
    // The final width, 374 with widths or 348 with the font list. The height stays 42, so the
    // first part keeps its place.
    FrameGeometry::setFrame(*background, QRectF(0, 0, colorX + colorFrame.width(), kBarHeight));
    colorPart->setParent(background);
    FrameGeometry::setFrame(*colorPart, QRectF(colorX, 0, colorFrame.width(), kBarHeight));

    mControlID = controlID;
    m_contentView = background;
    return background;
}

QWidget* ZTGraffitSizeControlToolbar::lineWidthControlView()
{
    auto* part = new QWidget();
    part->setObjectName(QStringLiteral("lineWidthControlView"));
    FrameGeometry::setFrame(*part, QRectF(0, 0, kWidthPartWidth, kBarHeight));
    for (const WidthItem& width : kWidthItems) {
        auto* item = new ZTLineWidthControlItem(part);
        FrameGeometry::setFrame(*item, width.frame);
        const QString prefix = QString::fromLatin1(width.images);
        // The lambda sends a finished click back to the bar, which stores the width and moves the
        // selection.
        item->initWithNormalImage(prefix + QStringLiteral("-normal"), prefix + QStringLiteral("-hover"),
                                  prefix + QStringLiteral("-down"),
                                  [this](ZTLineWidthControlItem* sender) { graffitLineWidthChnage(sender); });
        item->setLineWidth(width.lineWidth);
        item->setSuperController(this);
        // This follows initWithNormalImage, which ends by showing the normal image and would undo
        // the down look. It selects without telling the delegate, as a build is not a choice.
        if (width.lineWidth == mLastSelectedLineWidth)
            changeSelectedLineWithItem(item);
    }
    return part;
}

ZTColorControlItem* ZTGraffitSizeControlToolbar::addSwatch(QWidget* part, const QRectF& frame, const QColor& color)
{
    auto* swatch = new ZTColorControlItem(part);
    FrameGeometry::setFrame(*swatch, frame);
    swatch->setSelectColor(color);
    // With the swatch as context, the connection ends when the swatch is destroyed.
    QObject::connect(swatch, &QAbstractButton::clicked, swatch, [this, swatch] { changeNewColor(swatch); });
    return swatch;
}

QWidget* ZTGraffitSizeControlToolbar::colorControlView()
{
    auto* part = new QWidget();
    part->setObjectName(QStringLiteral("colorControlView"));
    // Sized first, so that the swatches can be placed from its bottom.
    FrameGeometry::setFrame(*part, QRectF(0, 0, 0, kBarHeight));

    // This swatch only shows the colour in use; no click is connected to it.
    auto* current = new ZTColorControlItem(part);
    current->setObjectName(QStringLiteral("currentColor"));
    FrameGeometry::setFrame(*current, QRectF(0, 5, 32, 32));
    current->setBorderLineWidth(2);
    current->setBorderRadius(0);
    current->setSelectColor(selectedDrawColor());
    m_currentSwatch = current;
    // Whole points with room between the swatches: black and white in a
    // column 8 points after the current colour, then two rows of twelve,
    // every swatch 14 points with 3 between, the last one inside the part.
    addSwatch(part, QRectF(kSwatchesX, kUpperRowY, kSwatch, kSwatch), QColor::fromRgbF(0, 0, 0, 1));
    addSwatch(part, QRectF(kSwatchesX, kLowerRowY, kSwatch, kSwatch), QColor::fromRgbF(1, 1, 1, 1));

    const QList<QColor> colors = getColorList();
    const qsizetype half = colors.size() / 2;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        const bool upper = i < half;
        // The + 1 steps over the black and white column. Index 0 lands at x 57 in the upper row,
        // index 11 at 244, and index 12 starts the lower row at 57 again.
        const double x = kSwatchesX + static_cast<double>((upper ? i : i - half) + 1) * kSwatchStep;
        addSwatch(part, QRectF(x, upper ? kUpperRowY : kLowerRowY, kSwatch, kSwatch), colors.at(i));
    }
    FrameGeometry::setFrame(*part, QRectF(0, 0, colorPartWidth(), kBarHeight));
    return part;
}

QComboBox* ZTGraffitSizeControlToolbar::fontControlView()
{
    // Its list must not open over the recorded area, where it would be filmed.
    auto* popUp = new AreaClearComboBox();
    popUp->setObjectName(QStringLiteral("fontSizePopUp"));
    // Using the list leaves the keyboard focus where it was.
    popUp->setFocusPolicy(Qt::NoFocus);
    popUp->addItems(fontSizes());
    // In a list that is not editable this selects the entry with the same text and changes nothing
    // if there is none, so the first size has to be one of fontSizes().
    popUp->setCurrentText(
        QString::number(m_hasFont ? AnnotationFonts::pointSize(mLastSelectedFont) : kFirstFontSize));
    FrameGeometry::setFrame(*popUp, QRectF(0, 4, kFontPartWidth, 24));
    // activated is sent for a user's choice only, so setting the text above does not reach the
    // delegate.
    QObject::connect(popUp, &QComboBox::activated, popUp, [this, popUp] { fontSizeDidChange(popUp); });
    return popUp;
}

void ZTGraffitSizeControlToolbar::close()
{
    // The item pointer is a QPointer, so it is already null if the host destroyed the view first.
    if (mLastSelctedItem) {
        mLastSelctedItem->setIsSelected(false);
        mLastSelctedItem->normal();
        mLastSelctedItem = nullptr;
    }
    if (m_contentView) {
        QWidget* view = m_contentView;
        m_contentView = nullptr;
        view->hide();
        // The view leaves its host at once but is deleted from the event loop, so a control still
        // handling an event is not destroyed under it.
        view->setParent(nullptr);
        view->deleteLater();
    }
}

// ---------------------------------------------------------------- choosing

void ZTGraffitSizeControlToolbar::tellDelegate()
{
    if (m_delegate)
        m_delegate->graffitSizeControlToolbarDidChange(this);
}

void ZTGraffitSizeControlToolbar::changeSelectedLineWithItem(ZTLineWidthControlItem* item)
{
    // Choosing the selected item again passes through the normal look and ends selected, so a
    // width cannot be switched off.
    if (mLastSelctedItem) {
        mLastSelctedItem->setIsSelected(false);
        mLastSelctedItem->normal();
    }
    item->setIsSelected(true);
    item->pressed();
    mLastSelctedItem = item;
}

void ZTGraffitSizeControlToolbar::graffitLineWidthChnage(ZTLineWidthControlItem* item)
{
    mLastSelectedLineWidth = item->lineWidth();
    changeSelectedLineWithItem(item);
    tellDelegate();
}

void ZTGraffitSizeControlToolbar::changeNewColor(ZTColorControlItem* swatch)
{
    mLastSelectedColor = swatch->selectColor();
    if (m_currentSwatch)
        m_currentSwatch->setSelectColor(mLastSelectedColor);
    tellDelegate();
}

void ZTGraffitSizeControlToolbar::fontSizeDidChange(QComboBox* popUp)
{
    mLastSelectedFont = AnnotationFonts::systemFontOfSize(popUp->currentText().toDouble());
    // Set before the delegate is told, or selectedFont() would still answer the 14-point default.
    m_hasFont = true;
    tellDelegate();
}
