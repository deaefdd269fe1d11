/*
 * Builds the region size bar and keeps its fields, steppers and list in line with one rectangle,
 * mRect. A step, a typed number or a preset works out a new rectangle from mRect and passes it to
 * the delegate without storing it; the controls follow once setSelectedRegionRect is called with
 * the result. The constructor creates and connects the controls, then awakeFromNib sets limits,
 * list entries and texts. Places run left to right from the label widths, so changeLanguageText
 * also resizes the bar and places it again.
 */
#include "region/SelectRegionPanelView.h"

#include "platform/Displays.h"
#include "region/RegionGeometry.h"
#include "region/RegionStepper.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The plate behind the controls: a rounded bar in the window colour.
class PanelPlate : public QWidget {
public:
    explicit PanelPlate(QWidget* parent)
        : QWidget(parent)
    {
        // A press between the controls goes past the plate to the panel itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        // The half-unit inset puts the 1-wide outline inside the widget: a 400 by 50 plate is
        // drawn from 0.5 to 399.5 and from 0.5 to 49.5, so no side is cut off.
        plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(plate, palette().window());
        painter.setPen(QPen(palette().mid().color(), 1));
        painter.drawPath(plate);
    }
};

// Control sizes and vertical places of the bar (the layout's own choice).
constexpr int kFieldWidth = 56;
constexpr int kFieldHeight = 26;
constexpr int kStepperWidth = 16;
constexpr int kListWidth = 176;
constexpr int kControlHeight = 28;

// Cuts towards zero, so 640.9 becomes 640. Fields, steppers and the checks in typedWidth and
// typedHeight must all cut the same way, or a fractional size would look like a change.
int whole(double value)
{
    return static_cast<int>(std::trunc(value));
}

// Sets height and y only; x is left to changeLanguageText. In the 50-high bar a height of 26 gives
// y 12, and 28 gives y 11.
void centreVertically(QWidget* control, int height)
{
    control->resize(control->width(), height);
    control->move(control->x(), (SelectRegionPanelView::kPanelHeight - height) / 2);
}

// The first x past the control, unlike QRect::right(), which is one less.
int rightEdge(const QWidget* control)
{
    return control->x() + control->width();
}

} // namespace

SelectRegionPanelView* SelectRegionPanelView::loadFromNib(QWidget* parent)
{
    // The parent, if there is one, owns the panel; otherwise the caller does.
    auto* panel = new SelectRegionPanelView(parent);
    panel->awakeFromNib();
    return panel;
}

SelectRegionPanelView::SelectRegionPanelView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SelectRegionPanelView"));
    mTextFiledBackView = new PanelPlate(this);
    mLabelWidth = new QLabel(this);
    mTextWidth = new QLineEdit(this);
    mStepperWidth = new RegionStepper(this);
    mLabelHeight = new QLabel(this);
    mTextHeight = new QLineEdit(this);
    mStepperHeight = new RegionStepper(this);
    mBoxSizeList = new QComboBox(this);
    mBtnCancel = new QPushButton(this);
    mBtnOK = new QPushButton(this);

    for (QLineEdit* field : {mTextWidth, mTextHeight}) {
        // The validator only limits typing to whole numbers from 0 to 99999; the stepper's
        // narrower range is applied when editing ends.
        field->setValidator(new QIntValidator(0, 99999, field));
        field->setAlignment(Qt::AlignCenter);
        field->resize(kFieldWidth, kFieldHeight);
        centreVertically(field, kFieldHeight);
    }
    for (RegionStepper* stepper : {mStepperWidth, mStepperHeight}) {
        stepper->resize(kStepperWidth, kFieldHeight);
        centreVertically(stepper, kFieldHeight);
    }
    mBoxSizeList->resize(kListWidth, kControlHeight);
    centreVertically(mBoxSizeList, kControlHeight);
    // Choosing a size with the mouse must not move the keyboard focus to the list; the buttons
    // below follow the same rule.
    mBoxSizeList->setFocusPolicy(Qt::NoFocus);
    // The list's text is the selection itself, not a hint: full ink.
    QPalette listPalette = mBoxSizeList->palette();
    listPalette.setColor(QPalette::PlaceholderText, listPalette.color(QPalette::Text));
    mBoxSizeList->setPalette(listPalette);
    for (QPushButton* button : {mBtnCancel, mBtnOK}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }

    mStepperWidth->setAction([this] { actionForWidthStepper(); });
    mStepperHeight->setAction([this] { actionForHeightStepper(); });
    // This signal comes on Return and again when the field loses focus, so the handlers must put
    // up with a second call for the same number.
    connect(mTextWidth, &QLineEdit::editingFinished, this, [this] { typedWidth(); });
    connect(mTextHeight, &QLineEdit::editingFinished, this, [this] { typedHeight(); });
    // Sent for the user's choice only, so resetting the index in code does not come back here.
    connect(mBoxSizeList, &QComboBox::activated, this, [this](int index) { comboBoxSelectionDidChange(index); });
    connect(mBtnCancel, &QPushButton::clicked, this, [this] { actionForCancelSelectRegion(); });
    connect(mBtnOK, &QPushButton::clicked, this, [this] { actionForDidSelecteRegion(); });
}

void SelectRegionPanelView::awakeFromNib()
{
    // An explicit hide keeps the panel out of sight when the parent is shown later;
    // setSelectedRegionRect brings it up.
    hide();
    QPalette plate = mTextFiledBackView->palette();
    plate.setColor(QPalette::Window, palette().color(QPalette::Window));
    mTextFiledBackView->setPalette(plate);
    mStepperWidth->setMinimum(static_cast<int>(RegionGeometry::kMinimumWidth));
    mStepperHeight->setMinimum(static_cast<int>(RegionGeometry::kMinimumHeight));
    if (parentWidget())
        setDisplaySize(QSizeF(parentWidget()->size()));
    mBoxSizeList->addItems(AppSettings::getStandardRegions());
    // Adding entries to an empty list can select the first one; -1 clears that, so no preset looks
    // chosen.
    mBoxSizeList->setCurrentIndex(-1);
    changeLanguageText();
}

void SelectRegionPanelView::setDisplaySize(const QSizeF& size)
{
    // The presets and the size text use the exact size, the steppers the cut one. A region already
    // on show is not placed again here.
    m_displaySize = size;
    mStepperWidth->setMaximum(whole(size.width()));
    mStepperHeight->setMaximum(whole(size.height()));
}

void SelectRegionPanelView::changeLanguageText()
{
    mLabelWidth->setText(Lang::LangWithKeys(QStringLiteral("Comm:Width")) + QLatin1Char(':'));
    mLabelHeight->setText(Lang::LangWithKeys(QStringLiteral("Comm:Height")) + QLatin1Char(':'));
    mLabelWidth->adjustSize();
    mLabelHeight->adjustSize();
    mBtnOK->setText(Lang::LangWithKeys(QStringLiteral("Button:OK")));
    mBtnCancel->setText(Lang::LangWithKeys(QStringLiteral("Button:Cancel")));
    mBtnOK->adjustSize();
    mBtnCancel->adjustSize();
    // Measured after adjustSize, so both buttons take the width of the longer text.
    const int buttonWidth = std::max(mBtnOK->width(), mBtnCancel->width());
    mBtnOK->resize(buttonWidth, kControlHeight);
    mBtnCancel->resize(buttonWidth, kControlHeight);
    for (QWidget* control : {static_cast<QWidget*>(mLabelWidth), static_cast<QWidget*>(mLabelHeight),
                             static_cast<QWidget*>(mBtnOK), static_cast<QWidget*>(mBtnCancel)})
        centreVertically(control, control->height());

    // Each move reads the edge of the control placed before it, so the order matters. With a width
    // label 40 wide, the field starts at 60 and ends at 116, the stepper runs from 121 to 137, and
    // the height label starts at 162.
    mLabelWidth->move(11, mLabelWidth->y());
    mTextWidth->move(rightEdge(mLabelWidth) + 9, mTextWidth->y());
    mStepperWidth->move(rightEdge(mTextWidth) + 5, mStepperWidth->y());
    mLabelHeight->move(rightEdge(mStepperWidth) + 25, mLabelHeight->y());
    mTextHeight->move(rightEdge(mLabelHeight) + 9, mTextHeight->y());
    mStepperHeight->move(rightEdge(mTextHeight) + 5, mStepperHeight->y());
    mBoxSizeList->move(rightEdge(mStepperHeight) + 25, mBoxSizeList->y());
    mBtnCancel->move(rightEdge(mBoxSizeList) + 25, mBtnCancel->y());
    // The buttons' gap, as in the program's dialogs.
    mBtnOK->move(rightEdge(mBtnCancel) + 8, mBtnOK->y());

    resize(rightEdge(mBtnOK) + 11, kPanelHeight);
    // The plate follows the bar's new size, so this must come after the resize.
    mTextFiledBackView->setGeometry(rect());
    mTextFiledBackView->lower();
    if (!mRect.isNull())
        setSelectedRegionRect(mRect); // the width changed, so does the place
}

QRectF SelectRegionPanelView::frameInParent() const
{
    if (!parentWidget())
        return QRectF(QPointF(x(), y()), QSizeF(size()));
    // Qt measures y downwards from the top, so the parent's current size is needed to turn the
    // frame over.
    const auto space = platform::CoordinateSpace::ofSurface(parentWidget()->size());
    return space.specRectFromPixelRect(QRectF(geometry()));
}

void SelectRegionPanelView::setSelectedRegionRect(const QRectF& rect)
{
    // Stored even for the zero rectangle, so that a later language change does not bring the
    // hidden panel back. A rectangle with only one side at zero is still shown.
    mRect = rect;
    if (rect.width() == 0 && rect.height() == 0) {
        hide();
        return;
    }
    const QSizeF panelSize(width(), height());
    const QPointF origin = RegionGeometry::regionPanelOrigin(rect, panelSize);
    if (parentWidget()) {
        const auto space = platform::CoordinateSpace::ofSurface(parentWidget()->size());
        // The origin is in upward points and is turned into Qt's geometry here, rounded to whole
        // pixels.
        setGeometry(space.pixelRectFromSpecRect(QRectF(origin, panelSize)).toRect());
    }
    updateUIWithRegion(rect);
    // Raised only when it appears, so repeated calls during a drag leave the stacking alone.
    if (isHidden()) {
        show();
        raise();
    }
}

// Fills the controls without touching mRect, which later steps start from. None of these setters
// triggers the panel's own handlers, so filling cannot start another change.
void SelectRegionPanelView::updateUIWithRegion(const QRectF& rect)
{
    mTextWidth->setText(QString::number(whole(rect.width())));
    mTextHeight->setText(QString::number(whole(rect.height())));
    mBoxSizeList->setCurrentIndex(-1);
    // With no current entry the list draws this text, so a size that is not a preset can be shown.
    mBoxSizeList->setPlaceholderText(RegionGeometry::sizeText(rect, m_displaySize.height()));
    mStepperWidth->setValue(whole(rect.width()));
    mStepperHeight->setValue(whole(rect.height()));
}

void SelectRegionPanelView::actionForWidthStepper()
{
    // The stepper already holds the new value when its action runs.
    if (m_delegate)
        m_delegate->regionPanelDidStepperForNewRect(this, RegionGeometry::widthSteppedRect(mRect, mStepperWidth->value()));
}

void SelectRegionPanelView::actionForHeightStepper()
{
    if (m_delegate)
        m_delegate->regionPanelDidStepperForNewRect(this,
                                                    RegionGeometry::heightSteppedRect(mRect, mStepperHeight->value()));
}

// A typed size goes the stepper's way, kept within the stepper's range.
void SelectRegionPanelView::typedWidth()
{
    // Text that is not a number gives 0, which the stepper then raises to its minimum.
    const int typed = mTextWidth->text().toInt();
    mStepperWidth->setValue(typed);
    // Shows what was accepted: with a maximum of 1440, a typed 5000 turns into 1440.
    mTextWidth->setText(QString::number(mStepperWidth->value()));
    // Leaving the field untouched must not ask for a new region: a width of 640.9 shows as 640 and
    // compares equal, so its fraction survives.
    if (mStepperWidth->value() != whole(mRect.width()))
        actionForWidthStepper();
}

void SelectRegionPanelView::typedHeight()
{
    const int typed = mTextHeight->text().toInt();
    mStepperHeight->setValue(typed);
    mTextHeight->setText(QString::number(mStepperHeight->value()));
    if (mStepperHeight->value() != whole(mRect.height()))
        actionForHeightStepper();
}

void SelectRegionPanelView::comboBoxSelectionDidChange(int index)
{
    // The index counts in this list, so it must keep the order it had when awakeFromNib filled the
    // box.
    const QStringList labels = AppSettings::getStandardRegions();
    if (index < 0 || index >= labels.size())
        return;
    const std::optional<QSize> preset = RegionGeometry::presetSize(labels.at(index));
    if (!preset)
        return;
    const QRectF rect = RegionGeometry::presetRect(*preset, mRect, m_displaySize);
    // A delegate's answer through setSelectedRegionRect clears the chosen entry; without a
    // delegate it is cleared here.
    if (m_delegate)
        m_delegate->regionPanelDidSelectStandardRegion(this, rect);
    else
        mBoxSizeList->setCurrentIndex(-1);
}

void SelectRegionPanelView::actionForDidSelecteRegion()
{
    // The panel stays visible; hiding it is left to the delegate.
    if (m_delegate)
        m_delegate->regionPanelDidSelectRegionRect(this, mRect);
}

void SelectRegionPanelView::actionForCancelSelectRegion()
{
    // Without a delegate Cancel does nothing and the panel stays open.
    if (!m_delegate)
        return;
    hide();
    m_delegate->didCancelSelectRegion(this);
}
