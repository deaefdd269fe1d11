/*
 * Paints a text-only button coloured by its state, shows a title as a rich-text link, builds a
 * flat help button and clips a picture to a circle. The button's enter and leave handlers set the
 * hover flag that its paint handler reads, and ask for the repaint.
 */
#include "sharing/UploadControls.h"

#include "platform/BundleInfo.h"
#include "shared/controls/DesktopOpen.h"

#include <QEnterEvent>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

ZTUnderlinedButton::ZTUnderlinedButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void ZTUnderlinedButton::setTitleColor(const QColor& color, int controlState)
{
    // The bound keeps the index inside the three-element array: a state outside 0 to 2 is ignored
    // here, and titleColor answers it with an invalid QColor.
    if (controlState >= 0 && controlState < 3) {
        m_colors[controlState] = color;
        update();
    }
}

QColor ZTUnderlinedButton::titleColor(int controlState) const
{
    return controlState >= 0 && controlState < 3 ? m_colors[controlState] : QColor();
}

void ZTUnderlinedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Pressed wins over hovered, so a button held down under the pointer takes colour 1, not 2.
    const int state = isDown() ? 1 : m_hovered ? 2 : 0;
    painter.setPen(isEnabled() ? m_colors[state] : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight));
        focus.setStyle(Qt::DotLine);
        painter.setPen(focus);
        // A one-pixel outline reaches one pixel past the rectangle's right and bottom edges; the
        // adjustment keeps it inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ZTUnderlinedButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void ZTUnderlinedButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

ZTURLField::ZTURLField(const QString& title, const QString& linkUrl, QWidget* parent)
    : QLabel(parent)
    , m_url(linkUrl)
{
    setTextFormat(Qt::RichText);
    // Both parts are escaped, so a quote in the address or a "<" in the title cannot break the
    // markup.
    setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(linkUrl.toHtmlEscaped(), title.toHtmlEscaped()));
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Left off so that a click emits linkActivated instead of QLabel opening the address itself.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this] { DesktopOpen::openAddress(m_url, window()); });
    adjustSize();
}

QToolButton* makeUploadHelpButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(platform::BundleInfo::pathForResource(QStringLiteral("images/uploadHelp"), QStringLiteral("svg"))));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::WhatsThisCursor);
    return button;
}

QImage circleImage(const QImage& image, int size)
{
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (image.isNull() || size <= 0)
        return result;
    // Scaled to cover the square, the longer side overhanging: a 200x100 picture at size 50
    // becomes 100x50 and is drawn at x = -25, which centres it and cuts 25 pixels from either
    // side.
    const QImage square = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    painter.setClipPath(circle);
    painter.drawImage(QPointF((size - square.width()) / 2.0, (size - square.height()) / 2.0), square);
    return result;
}
