/*
 * Runs a dialog whose widgets hold a working copy of the click-effect settings. initialize loads
 * AppSettings into the widgets, and buttonClickOK is the one place that writes them back. The
 * slider and the size field update each other and the preview directly. Colours take a longer
 * path: the shared QColorDialog signals the following well, the well stores the colour and posts a
 * notification, and the preview's observer repaints with it. OK, Cancel and reject all end in
 * closePanel, which detaches both wells before the dialog finishes.
 */
#include "region/MouseHotSpotPanel.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFrame>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace {

const QColor kFrameGrey(0x9a, 0x9e, 0xa6);

QString lang(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

QColor toColor(const ArchivedColor& c)
{
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                            static_cast<float>(c.a));
}

ArchivedColor toArchived(const QColor& c)
{
    return ArchivedColor::fromRgba(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

// A pen 2 wide is centred on its path, so the rectangle is inset by 1 to keep the whole stroke
// inside the widget. A 64 by 26 well gives the path (1, 1, 62, 24), whose stroke covers exactly 0
// to 64 and 0 to 26.
void strokeFrame(QPainter& painter, const QSizeF& size)
{
    QPen pen(kFrameGrey, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1, 1, size.width() - 2, size.height() - 2));
}

} // namespace

// ---------------------------------------------------------------- colour well

MouseClickColorView::MouseClickColorView(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

MouseClickColorView::~MouseClickColorView()
{
    // Both connections end before the members go, so no panel signal can reach a half-destroyed
    // well.
    stopFollowing();
}

// Stores and repaints without posting. Whoever sets a colour this way and wants it in the preview
// must post it too, as initialize does for the left well.
void MouseClickColorView::setColor(const QColor& color)
{
    mColor = color;
    update();
}

void MouseClickColorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown();
}

void MouseClickColorView::mouseDown()
{
    // This is the well's own flag, not QWidget's enabled state, so Qt still delivers presses to a
    // switched-off well and they must be dropped here.
    if (!_IsEnabled)
        return;
    // The sheet sees the press first: the other well lets go of the panel.
    if (m_pressed)
        m_pressed(this);
    if (!m_colorPanel)
        return;
    // A second press on the same well would otherwise add a second pair of connections, and the
    // stored handles would lose track of the first pair.
    stopFollowing();
    // Set before connecting, so the panel's change signal for this call does not come back to the
    // well as a user's choice.
    m_colorPanel->setCurrentColor(color());
    m_following = true;
    m_colorConnection = QObject::connect(m_colorPanel, &QColorDialog::currentColorChanged, this,
                                         [this](const QColor& c) { changeColor(c); });
    // Dismissing the panel ends the following; the next press on a well connects afresh.
    m_closeConnection = QObject::connect(m_colorPanel, &QDialog::finished, this, [this] { stopFollowing(); });
    m_colorPanel->show();
    m_colorPanel->raise();
    m_colorPanel->activateWindow();
}

void MouseClickColorView::changeColor(const QColor& color)
{
    // The method is public, so a call that does not come from the live connection is ignored here.
    if (!m_following)
        return;
    setColor(color);
    postToExample();
}

// May be called at any time and repeatedly: disconnecting an empty or already broken connection
// does nothing.
void MouseClickColorView::stopFollowing()
{
    m_following = false;
    QObject::disconnect(m_colorConnection);
    QObject::disconnect(m_closeConnection);
}

void MouseClickColorView::postToExample()
{
    if (_IsSyncToExample)
        platform::NotificationCenter::defaultCenter().postNotification(kUpdateMouseHotSpotExampleColorNotification,
                                                                       QVariant::fromValue(color()));
}

void MouseClickColorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the fill and the frame, so both are drawn at half strength.
    if (!_IsEnabled)
        painter.setOpacity(0.5);
    painter.fillRect(rect(), color());
    strokeFrame(painter, size());
}

// ---------------------------------------------------------------- preview

MouseHotSpotExampleView::MouseHotSpotExampleView(QWidget* parent)
    : QWidget(parent)
    , m_observer(kUpdateMouseHotSpotExampleColorNotification, [this](const platform::Notification& n) {
        // An object that holds no colour converts to an invalid QColor, and paintEvent then draws
        // no circle.
        updateMouseHotSpotExampleColor(n.object.value<QColor>());
    })
{
}

void MouseHotSpotExampleView::setHotSpotSize(qint64 size)
{
    mHotSpotSize = size;
    update();
}

void MouseHotSpotExampleView::updateMouseHotSpotExampleColor(const QColor& color)
{
    mColor = color;
    update();
}

void MouseHotSpotExampleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 51));
    // Until a colour has been posted and a size above zero set, only the background and frame
    // appear.
    if (mColor.isValid() && mHotSpotSize > 0) {
        const double s = static_cast<double>(mHotSpotSize);
        QPen pen(mColor, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The size is the circle's diameter. In the 100 by 100 view a size of 40 gives (30, 30,
        // 40, 40); the largest, 96, gives (2, 2, 96, 96), and its stroke still fits inside the
        // view.
        painter.drawEllipse(QRectF((width() - s) / 2, (height() - s) / 2, s, s));
    }
    strokeFrame(painter, size());
}

// ---------------------------------------------------------------- the sheet

MouseHotSpotPanel::MouseHotSpotPanel(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MouseHotSpotPanel"));
    setWindowModality(Qt::WindowModal);
    // The children are placed at fixed coordinates, so the sheet must not be resized.
    setFixedSize(420, 250);

    cbtnAnimateMouseClicks = new QCheckBox(this);
    cbtnAnimateMouseClicks->setGeometry(24, 18, 250, 24);
    QObject::connect(cbtnAnimateMouseClicks, &QCheckBox::toggled, this, [this] { onAnimateMouseClickEnabled(); });

    m_box = new QFrame(this);
    m_box->setFrameShape(QFrame::StyledPanel);
    m_box->setGeometry(24, 52, 252, 86);
    labelLeftMouseClickColor = new QLabel(m_box);
    labelLeftMouseClickColor->setGeometry(14, 12, 150, 26);
    labelRightMouseClickColor = new QLabel(m_box);
    labelRightMouseClickColor->setGeometry(14, 48, 150, 26);
    leftClickColorView_ = new MouseClickColorView(m_box);
    leftClickColorView_->setGeometry(172, 12, 64, 26);
    rightClickColorView_ = new MouseClickColorView(m_box);
    rightClickColorView_->setGeometry(172, 48, 64, 26);

    hotSpotExampleView = new MouseHotSpotExampleView(this);
    hotSpotExampleView->setGeometry(296, 44, 100, 100);

    labelMouseHotPhotSize = new QLabel(this);
    labelMouseHotPhotSize->move(24, 162);
    textMouseHotPhotSize = new QLineEdit(this);
    textMouseHotPhotSize->setAlignment(Qt::AlignRight);
    // textEdited reports typing but not setText, so the handlers can rewrite the field without
    // calling themselves again.
    QObject::connect(textMouseHotPhotSize, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    hotPhotSizeSlider = new QSlider(Qt::Horizontal, this);
    // The range comes before the connection, so raising the slider's initial 0 to 16 does not run
    // the handler.
    hotPhotSizeSlider->setRange(kMinimumSize, kMaximumSize);
    QObject::connect(hotPhotSizeSlider, &QSlider::valueChanged, this, [this] { changeMouseHotSpotSliderValue(); });

    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(220, 204, 84, 30);
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { buttonClickCancel(); });
    btnOK = new QPushButton(this);
    btnOK->setGeometry(312, 204, 84, 30);
    btnOK->setDefault(true);
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] { buttonClickOK(); });

    // One colour panel for both wells, a tool window of the sheet (so that
    // it works while the sheet runs modally).
    m_colorPanel = new QColorDialog(this);
    m_colorPanel->setWindowFlag(Qt::Tool);
    // Without buttons there is nothing to confirm: each change in the panel goes straight to the
    // following well.
    m_colorPanel->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel);
    m_colorPanel->setModal(false);
    m_colorPanel->setWindowModality(Qt::NonModal);
    for (MouseClickColorView* well : {leftClickColorView_, rightClickColorView_}) {
        well->setColorPanel(m_colorPanel);
        well->setIsSyncToExample(true);
        // A press on a well is handled there and does not travel up to the sheet, so the well
        // reports it through this handler. Its geometry is relative to m_box, the coordinates
        // mouseDown expects.
        well->setPressHandler([this](MouseClickColorView* pressed) {
            mouseDown(pressed->geometry().center());
        });
    }
    ChangeLanguageText();
}

void MouseHotSpotPanel::initialize()
{
    leftClickColorView_->setColor(toColor(AppSettings::getLeftMouseClickColor()));
    // setColor does not post, so the preview gets its starting colour here: the left one.
    platform::NotificationCenter::defaultCenter().postNotification(kUpdateMouseHotSpotExampleColorNotification,
                                                                   QVariant::fromValue(leftClickColorView_->color()));
    rightClickColorView_->setColor(toColor(AppSettings::getRightMouseClickColor()));
    const int size = static_cast<int>(AppSettings::getMouseHotSpotSize());
    cbtnAnimateMouseClicks->setChecked(AppSettings::isShowMouseClickAnimation());
    // setChecked signals only a change. When the box already has the stored state, this call is
    // what brings the other controls into line.
    onAnimateMouseClickEnabled();
    textMouseHotPhotSize->setText(QString::number(size));
    {
        // The field and the preview are set directly, so the slider's handler is kept from writing
        // them as well.
        const QSignalBlocker quiet(hotPhotSizeSlider);
        hotPhotSizeSlider->setValue(size);
    }
    hotSpotExampleView->setHotSpotSize(size);
    ChangeLanguageText();
}

// Called on construction and again from initialize, so a language switched in between shows when
// the sheet opens.
void MouseHotSpotPanel::ChangeLanguageText()
{
    setWindowTitle(lang("Options:MouseMoreSettings"));
    btnCancel->setText(lang("Button:Cancel"));
    btnOK->setText(lang("Button:OK"));
    cbtnAnimateMouseClicks->setText(lang("Options:MouseEnableAnimateClicks"));
    labelLeftMouseClickColor->setText(lang("Options:MouseLeftClickColor") + QLatin1Char(':'));
    labelRightMouseClickColor->setText(lang("Options:MouseRightClickColor") + QLatin1Char(':'));
    labelMouseHotPhotSize->setText(lang("Options:MouseHotSpotSize") + QLatin1Char(':'));
    labelMouseHotPhotSize->adjustSize();
    // The field and the slider follow the label's width.
    const int fieldX = labelMouseHotPhotSize->x() + labelMouseHotPhotSize->width() + 8;
    textMouseHotPhotSize->setGeometry(fieldX, 158, 44, 24);
    // The 56 is the field's 44 plus a gap of 12. With a label 100 wide, fieldX is 132, the slider
    // starts at 188 and is 208 wide, ending at 396, level with the right edge of OK.
    hotPhotSizeSlider->setGeometry(fieldX + 56, 158, width() - 24 - (fieldX + 56), 24);
}

void MouseHotSpotPanel::runSheetModalForWindow(QWidget* window)
{
    // The flags are passed along because setParent without them would clear the window flags and
    // embed the dialog as a child widget. A null window keeps the present parent.
    if (window && parentWidget() != window)
        setParent(window, windowFlags());
    initialize();
    exec();
}

void MouseHotSpotPanel::onAnimateMouseClickEnabled()
{
    const bool on = cbtnAnimateMouseClicks->isChecked();
    hotPhotSizeSlider->setEnabled(on);
    textMouseHotPhotSize->setEnabled(on);
    leftClickColorView_->setEnabled(on);
    rightClickColorView_->setEnabled(on);
    // The wells' setEnabled only stores a flag, so the repaint that fades them has to be
    // requested.
    leftClickColorView_->update();
    rightClickColorView_->update();
    // The colour panel may stay open, but its changes no longer reach a switched-off well.
    if (!on) {
        leftClickColorView_->stopFollowing();
        rightClickColorView_->stopFollowing();
    }
}

void MouseHotSpotPanel::changeMouseHotSpotSliderValue()
{
    const int value = hotPhotSizeSlider->value();
    textMouseHotPhotSize->setText(QString::number(value));
    hotSpotExampleView->setHotSpotSize(value);
}

void MouseHotSpotPanel::controlTextDidChange()
{
    const QString text = textMouseHotPhotSize->text();
    const int m = hotPhotSizeSlider->minimum();
    const int maximum = hotPhotSizeSlider->maximum();
    // Text that is no number, or is empty, gives 0 and so ends at the minimum: "" and "7" both
    // become 16, while "50" stays.
    int v = text.toInt();
    // Three or more characters count as too large whatever they say, so "100" becomes 96. This
    // also catches numbers too long for an int, which toInt would turn into 0.
    if (text.size() >= 3)
        v = maximum;
    if (v > maximum)
        v = maximum;
    else if (v < m)
        v = m;
    textMouseHotPhotSize->setText(QString::number(v));
    {
        const QSignalBlocker quiet(hotPhotSizeSlider);
        hotPhotSizeSlider->setValue(v);
    }
    hotSpotExampleView->setHotSpotSize(v);
}

void MouseHotSpotPanel::buttonClickOK()
{
    AppSettings::setLeftMouseClickColor(toArchived(leftClickColorView_->color()));
    AppSettings::setRightMouseClickColor(toArchived(rightClickColorView_->color()));
    // Read from the slider because its range guarantees 16 to 96.
    AppSettings::setMouseHotSpotSize(hotPhotSizeSlider->value());
    AppSettings::setBoolShowMouseClickAnimation(cbtnAnimateMouseClicks->isChecked());
    closePanel();
}

// Nothing needs undoing: the edits live in the widgets, and the next initialize overwrites them.
void MouseHotSpotPanel::buttonClickCancel()
{
    closePanel();
}

// Escape and the window's close button arrive here, and so get the same cleanup as Cancel.
void MouseHotSpotPanel::reject()
{
    buttonClickCancel();
}

void MouseHotSpotPanel::closePanel()
{
    // done emits signals, and a slot that closes the sheet again would otherwise run the sequence
    // twice.
    if (m_closing)
        return;
    m_closing = true;
    leftClickColorView_->stopFollowing();
    rightClickColorView_->stopFollowing();
    // The panel is a window of its own and is put away explicitly.
    if (m_colorPanel->isVisible())
        m_colorPanel->hide();
    // The result is Accepted after Cancel as well, so it cannot be used to tell whether settings
    // were stored.
    done(QDialog::Accepted);
    hide();
    m_closing = false;
}

// A point on neither well leaves the following unchanged.
void MouseHotSpotPanel::mouseDown(const QPoint& inBox)
{
    if (leftClickColorView_->geometry().contains(inBox))
        rightClickColorView_->stopFollowing();
    else if (rightClickColorView_->geometry().contains(inBox))
        leftClickColorView_->stopFollowing();
}

void MouseHotSpotPanel::mousePressEvent(QMouseEvent* event)
{
    // The box sits at (24, 52) in the sheet, so a press at (200, 70) becomes (176, 18), which lies
    // in the left well.
    mouseDown(m_box->mapFrom(this, event->position().toPoint()));
    QDialog::mousePressEvent(event);
}
