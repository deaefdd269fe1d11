/*
 * Shows a fixed-size message dialog and reports which button was chosen as a number. Buttons are
 * numbered from kFirstButtonReturn in the order they are added. A click, or Escape and the close
 * button by way of reject(), ends in answer(), which finishes the dialog with that number.
 * beginSheetModalForWindow returns at once and passes the number to a handler later, while
 * runModal waits and returns it.
 */
#include "shared/controls/AlertSheet.h"

#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/ControlImage.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 48;
constexpr int kTextWidth = 320;

// An unknown style number falls back to the warning picture.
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
    // Plain text makes markup characters in a message show literally. Together with word wrap, the
    // fixed width lets the text length decide the height.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedWidth(kTextWidth);
    return label;
}

// A detail whose lines hold tabs, as a table: what stands before a line's
// first tab in the first column, the rest in the second; a line without a
// tab spans both. Every part is escaped, so the text still shows as written.
QString columnsHtml(const QString& text)
{
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only the first tab splits the line: "Size:<tab>5 MB" becomes the cells "Size:" and "5
        // MB", and further tabs stay in the second cell.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            // A blank line gets a non-breaking space so that its row keeps a line's height.
            const QString cell = line.trimmed().isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped();
            html += QStringLiteral("<tr><td colspan=\"2\">%1</td></tr>").arg(cell);
            continue;
        }
        // Both texts go into a single arg() call, which fills the places in one pass. With chained
        // calls, a "%2" inside the first text would be taken for a placeholder.
        html += QStringLiteral("<tr><td style=\"white-space:pre; padding-right:6px;\">%1</td><td>%2</td></tr>")
                    .arg(line.left(tab).trimmed().toHtmlEscaped(), line.mid(tab + 1).trimmed().toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}

} // namespace

AlertSheet::AlertSheet(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AlertSheet"));
    setWindowTitle(AppSettings::AppName());
    // A title and a close button, as a desktop's message dialogs have: an
    // alert is never resized, maximised or minimised.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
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
    // While hidden the label takes no room in the layout, so an alert with a message alone has no
    // gap beneath it.
    m_informative->hide();

    m_texts = new QVBoxLayout;
    m_texts->setSpacing(6);
    m_texts->addWidget(m_message);
    m_texts->addWidget(m_informative);
    m_texts->addStretch(1);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(m_icon, 0, Qt::AlignTop);
    body->addLayout(m_texts, 1);

    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(8);
    // This stretch stays at index 0 and pushes the buttons to the right; addButtonWithTitle relies
    // on it when inserting at index 1.
    m_buttonRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(body);
    layout->addLayout(m_buttonRow);
    // Ties the dialog to its size hint, so it follows changes of text or buttons and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setAlertStyle(Warning);
}

// The view takes the label's place between the message and the stretch, with the same width and
// font. setParent makes the dialog its owner.
void AlertSheet::replaceInformativeLabel(QWidget* view)
{
    m_informative->hide();
    m_texts->removeWidget(m_informative);
    view->setParent(this);
    view->setFixedWidth(kTextWidth);
    view->setFont(m_informative->font());
    m_texts->insertWidget(1, view);
}

int AlertSheet::textWidth()
{
    return kTextWidth;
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
    // The original is kept apart because the label may hold generated HTML, which
    // informativeText() must not return.
    m_informativeText = text;
    const bool columns = text.contains(QLatin1Char('\t'));
    m_informative->setTextFormat(columns ? Qt::RichText : Qt::PlainText);
    m_informative->setText(columns ? columnsHtml(text) : text);
    m_informative->setVisible(!text.isEmpty());
}

QString AlertSheet::informativeText() const
{
    return m_informativeText;
}

void AlertSheet::setAlertStyle(int style)
{
    m_style = style;
    const ControlImage image = ControlImage::named(iconName(style));
    // The size is in logical pixels; passing the device ratio lets a 48-pixel icon be drawn from
    // 96 physical pixels on a display with ratio 2.
    m_icon->setPixmap(image.withSize(QSizeF(kIconSize, kIconSize)).icon().pixmap(QSize(kIconSize, kIconSize),
                                                                                 devicePixelRatioF()));
}

QPushButton* AlertSheet::addButtonWithTitle(const QString& title)
{
    auto* button = new QPushButton(title, this);
    button->setMinimumWidth(88);
    // Taken before the button is appended, so the first gets kFirstButtonReturn and the second one
    // more. After adding A, B and C the row reads C, B, A from the left, with numbers rising from
    // right to left.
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
    // Without a button the alert could not be answered, since reject() does nothing when the list
    // is empty.
    if (m_buttons.isEmpty())
        addButtonWithTitle(Lang::LangWithKeys(QStringLiteral("Button:OK")));
    if (handler)
        connect(this, &QDialog::finished, this, [handler = std::move(handler)](int code) { handler(code); });
    if (window) {
        // The present flags are passed along because setParent with the parent alone would clear
        // the window flags and embed the dialog as a child widget.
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
    // Runs a nested event loop, so other events are still handled while the caller waits.
    return exec();
}

// Replaces QDialog's own handling, which would finish with the Rejected code instead of a button's
// number.
void AlertSheet::reject()
{
    if (!m_buttons.isEmpty())
        answer(escapeAnswer());
}

// Compares the visible titles with the current translations of Cancel and No; the first match in
// order of adding wins. With "Save" and "Cancel", Escape gives kFirstButtonReturn + 1. If neither
// title is present it counts as the first button.
int AlertSheet::escapeAnswer() const
{
    const QStringList declines = {Lang::LangWithKeys(QStringLiteral("Button:Cancel")),
                                  Lang::LangWithKeys(QStringLiteral("Button:No"))};
    for (int i = 0; i < int(m_buttons.size()); ++i)
        if (declines.contains(m_buttons.at(i)->text()))
            return kFirstButtonReturn + i;
    return kFirstButtonReturn;
}

void AlertSheet::answer(int code)
{
    // done() hides the dialog, ends a running exec() with this code and emits finished, which
    // calls the handler.
    done(code);
}

void AlertSheet::placeOverParent()
{
    // A sheet stands centred on its window; an alert on its own, or on a
    // window not shown, centred on that window's display or the main one.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QRect area;
    if (window && window->isVisible())
        area = window->frameGeometry();
    else if (screen)
        area = screen->availableGeometry();
    // With no visible window and no screen there is nothing to centre on, and the position is left
    // alone.
    if (area.isEmpty())
        return;
    // The size hint is used because the dialog may not have its final size before it is first
    // shown.
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    // For a window at x 200 and 1000 wide, a dialog 400 wide goes to 200 + 600 / 2 = 500. One
    // wider than its window sticks out equally on both sides.
    move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void AlertSheet::showEvent(QShowEvent* event)
{
    // Done as the dialog is about to appear, when its texts and buttons have normally been set and
    // count toward the size.
    placeOverParent();
    QDialog::showEvent(event);
}
