#include "shared/controls/AlertSheet.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/ControlImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 48;
constexpr int kTextWidth = 320;

QString iconName(int style)
{
    switch (style) {
    case AlertSheet::Informational:
        return QStringLiteral("alert-informational");
    case AlertSheet::Critical:
        return QStringLiteral("alert-critical");
    default:
        return QStringLiteral("alert-warning");
    }
}

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedWidth(kTextWidth);
    return label;
}

} // namespace

AlertSheet::AlertSheet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AlertSheet"));
    setWindowTitle(AppSettings::AppName());
    setSizeGripEnabled(false);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_icon->setAlignment(Qt::AlignCenter);

    m_message = plainLabel(this);
    QFont heading = m_message->font();
    heading.setBold(true);
    heading.setPixelSize(14);
    m_message->setFont(heading);

    m_informative = plainLabel(this);
    QFont detail = m_informative->font();
    detail.setPixelSize(13);
    m_informative->setFont(detail);
    m_informative->hide();

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(m_message);
    texts->addWidget(m_informative);
    texts->addStretch(1);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(m_icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    m_buttonRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(body);
    layout->addLayout(m_buttonRow);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setAlertStyle(Warning);
}

void AlertSheet::setMessageText(const QString& text)
{
    m_message->setText(text);
}

QString AlertSheet::messageText() const
{
    return m_message->text();
}

void AlertSheet::setInformativeText(const QString& text)
{
    m_informative->setText(text);
    m_informative->setVisible(!text.isEmpty());
}

QString AlertSheet::informativeText() const
{
    return m_informative->text();
}

void AlertSheet::setAlertStyle(int style)
{
    m_style = style;
    const ControlImage image = ControlImage::named(iconName(style));
    m_icon->setPixmap(image.withSize(QSizeF(kIconSize, kIconSize)).icon().pixmap(QSize(kIconSize, kIconSize),
                                                                                 devicePixelRatioF()));
}

QPushButton* AlertSheet::addButtonWithTitle(const QString& title)
{
    auto* button = new QPushButton(title, this);
    button->setMinimumWidth(88);
    const int code = kFirstButtonReturn + int(m_buttons.size());
    connect(button, &QPushButton::clicked, this, [this, code] { answer(code); });
    if (m_buttons.isEmpty()) {
        button->setDefault(true);
        m_buttonRow->addWidget(button);
    } else {
        // Later buttons stand left of the first, the default at the right end.
        m_buttonRow->insertWidget(1, button);
    }
    m_buttons.append(button);
    return button;
}

void AlertSheet::beginSheetModalForWindow(QWidget* window, std::function<void(int)> handler)
{
    if (m_buttons.isEmpty())
        addButtonWithTitle(Lang::LangWithKeys(QStringLiteral("Button:OK")));
    if (handler)
        connect(this, &QDialog::finished, this, [handler = std::move(handler)](int code) { handler(code); });
    if (window) {
        if (parentWidget() != window)
            setParent(window, windowFlags());
        setWindowModality(Qt::WindowModal);
    } else {
        setWindowModality(Qt::ApplicationModal);
    }
    open();
}

int AlertSheet::runModal()
{
    if (m_buttons.isEmpty())
        addButtonWithTitle(Lang::LangWithKeys(QStringLiteral("Button:OK")));
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

void AlertSheet::reject()
{
    if (!m_buttons.isEmpty())
        answer(kFirstButtonReturn + int(m_buttons.size()) - 1);
}

void AlertSheet::answer(int code)
{
    done(code);
}

void AlertSheet::placeOverParent()
{
    // A sheet drops from the top of its window, centred across it.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window || !window->isVisible())
        return;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    move(frame.x() + (frame.width() - size.width()) / 2, inner.y() + 24);
}

void AlertSheet::showEvent(QShowEvent* event)
{
    placeOverParent();
    QDialog::showEvent(event);
}
