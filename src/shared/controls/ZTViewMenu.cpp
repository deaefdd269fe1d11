/*
 * Lays out, paints and clicks a column of menu rows. Adding a row gives it a pointer back to the
 * menu, remeasures the widest title and lays out the whole column; rows read font, offset and
 * behavior through that pointer when they size or paint themselves. Rows handle only hovering, so
 * presses and releases reach the menu, which finds the row by its geometry. A click can end with
 * the menu and its rows freed, so the click path copies what it needs before it calls out.
 */
#include "shared/controls/ZTViewMenu.h"

#include "shared/controls/ControlFonts.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRowHeight = 36;
constexpr double kSeparatorHeight = 15;
constexpr double kIconGap = 8;
const QColor kSeparator(213, 213, 213);
const QColor kHover(206, 226, 247);
const QColor kTitle = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
const QColor kTitleDisabled = QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3); // the platform's light grey

// The height is the font's line height, not that of the letters in the title, so rows in one font
// put their text at the same level.
QSizeF titleSize(const QFont& font, const QString& title)
{
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(title), metrics.height());
}

} // namespace

// --------------------------------------------------------------------- rows

ZTViewMenuItem::ZTViewMenuItem(const QString& title, Action action, QObject* target, QWidget* parent)
    : QWidget(parent)
    , m_title(title.isNull() ? QStringLiteral("") : title)
    , m_action(std::move(action))
    , m_target(target)
    , m_hasTarget(target != nullptr)
{
    resize(0, 0);
}

ZTViewMenuItem* ZTViewMenuItem::separateItem()
{
    // The empty action keeps a separator from sending anything, though a click on one still
    // reaches the delegate.
    auto* item = new ZTViewMenuItem(QStringLiteral(""), {}, nullptr);
    item->m_isSeparate = true;
    return item;
}

void ZTViewMenuItem::setImage(const ControlImage& image)
{
    m_image = image;
    update();
}

void ZTViewMenuItem::setTitle(const QString& title)
{
    m_title = title.isNull() ? QStringLiteral("") : title;
    update();
}

void ZTViewMenuItem::setIsSelected(bool selected)
{
    m_isSelected = selected;
    update();
}

void ZTViewMenuItem::setIsSeparateItem(bool separate)
{
    m_isSeparate = separate;
    update();
}

// Hides QWidget's function of the same name, which is not virtual: a call through a QWidget
// pointer would disable the widget itself and leave this state alone.
void ZTViewMenuItem::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
    if (enabled) {
        setGraphicsEffect(nullptr);
    } else {
        // The widget owns its effect and deletes the old one when another, or null, is set, so
        // repeated calls do not pile effects up.
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.5);
        setGraphicsEffect(effect);
    }
    update();
}

QFont ZTViewMenuItem::titleFont() const
{
    // A row not yet in a menu falls back to the values a new menu starts with; the next two
    // getters do the same.
    return m_viewMenu ? m_viewMenu->itemFont() : ControlFonts::helvetica(14);
}

QPointF ZTViewMenuItem::contentOffset() const
{
    return m_viewMenu ? m_viewMenu->contentOffset() : QPointF(20, 10);
}

int ZTViewMenuItem::behavior() const
{
    return m_viewMenu ? int(m_viewMenu->behavior()) : 0;
}

void ZTViewMenuItem::updateItemFrameWithMaxWidth(double maxTitleWidth)
{
    // Room for a 20 wide image and its gap is kept even in rows without one. With the default
    // offset a widest title of 100.4 gives 40 + 20 + 8 + 100.4 = 168.4, rounded up to 169 so that
    // the title is not cut.
    const double width = 2 * contentOffset().x() + 20 + kIconGap + maxTitleWidth;
    resize(int(std::ceil(width)), int(m_isSeparate ? kSeparatorHeight : kRowHeight));
    update();
}

void ZTViewMenuItem::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_isEntered = true;
    update();
}

void ZTViewMenuItem::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_isEntered = false;
    update();
}

void ZTViewMenuItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width();
    const double h = height();
    if (m_isSeparate) {
        // Drawn before antialiasing is turned on; with it, a line from 7.5 to 8.5 would be blended
        // over two pixel rows at scale 1.
        painter.fillRect(QRectF(0, 7.5, w, 1), kSeparator);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_isEntered && m_isEnabled)
        painter.fillRect(rect(), kHover);
    // The mark sits in the left margin, so it does not shift the image or the title. A mark 16
    // high in a row of 36 starts at 18 - 8 = 10.
    if (behavior() == 1 && m_isSelected) {
        const ControlImage mark = ControlImage::named(QStringLiteral("menuItemSelected"));
        mark.drawAtPoint(painter, QPointF(2, std::abs(h / 2 - mark.size().height() / 2)));
    }
    const double left = contentOffset().x();
    double titleX = left;
    if (!m_image.isNull()) {
        m_image.drawAtPoint(painter, QPointF(left, std::abs(h / 2 - m_image.size().height() / 2)));
        // With the default offset, an image 20 wide puts the title at 20 + 20 + 8 = 48; without an
        // image it starts at 20.
        titleX = left + m_image.size().width() + kIconGap;
    }
    const QFont font = titleFont();
    const QSizeF size = titleSize(font, m_title);
    painter.setFont(font);
    painter.setPen(m_isEnabled ? kTitle : kTitleDisabled);
    painter.drawText(QRectF(QPointF(titleX, (h - size.height()) / 2), size), Qt::AlignLeft | Qt::AlignTop,
                     m_title);
}

// --------------------------------------------------------------------- menu

ZTViewMenu::ZTViewMenu(QWidget* parent)
    : QWidget(parent)
    , m_itemFont(ControlFonts::helvetica(14))
{
    resize(0, 0);
}

void ZTViewMenu::addViewMenuItem(ZTViewMenuItem* item)
{
    if (!item)
        return;
    // Set before the layout, because the row takes the content offset for its width from here. A
    // row is to be added once: the list does not look for duplicates.
    item->m_viewMenu = this;
    m_items.append(item);
    measureMaxTitleWidth();
    layoutItems();
}

void ZTViewMenu::setContentOffset(const QPointF& offset)
{
    m_contentOffset = offset;
    layoutItems();
}

void ZTViewMenu::measureMaxTitleWidth()
{
    if (m_items.isEmpty()) {
        m_maxTitleWidth = 0;
        return;
    }
    // Starts from the width known so far, so the value only grows while the menu has rows.
    for (const ZTViewMenuItem* item : m_items)
        m_maxTitleWidth = std::max(m_maxTitleWidth, titleSize(m_itemFont, item->title()).width());
}

void ZTViewMenu::layoutItems()
{
    // Top to bottom in the order added, with the margin above and below.
    double y = m_contentOffset.y();
    // Earlier rows are sized again too, since a wider new title widens the whole column. Two
    // normal rows around a separator end at 10 + 36 + 15 + 36 = 97, and the lower margin makes the
    // menu 107 high.
    for (ZTViewMenuItem* item : m_items) {
        item->updateItemFrameWithMaxWidth(m_maxTitleWidth);
        item->move(0, int(y));
        if (item->parentWidget() != this) {
            // Setting a parent hides a widget, so the row is shown again; otherwise it would count
            // as hidden just below and take no height.
            item->setParent(this);
            item->show();
        }
        if (!item->isHidden())
            y += item->height();
    }
    const int width = m_items.isEmpty() ? 0 : m_items.first()->width();
    resize(width, int(std::ceil(m_contentOffset.y() + y)));
}

void ZTViewMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rows follow the menu's width.
    for (ZTViewMenuItem* item : m_items)
        if (item->width() != width())
            item->resize(width(), item->height());
}

void ZTViewMenu::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so that the release comes here too: rows take no clicks.
    event->accept();
}

void ZTViewMenu::mouseReleaseEvent(QMouseEvent* event)
{
    // The row under the pointer at release counts, not the one that was pressed.
    if (event->button() == Qt::LeftButton)
        clickAt(event->position());
}

void ZTViewMenu::clickAt(const QPointF& point)
{
    // Hidden rows are skipped because they keep their old geometry, which may overlap a visible
    // row.
    const auto hit = std::find_if(m_items.begin(), m_items.end(), [&](const ZTViewMenuItem* item) {
        return !item->isHidden() && QRectF(item->geometry()).contains(point);
    });
    if (hit == m_items.end())
        return;
    // The delegate closes the popover, which frees the menu and its rows
    // later; what the click sends is taken first.
    const QPointer<ZTViewMenuItem> item(*hit);
    const bool enabled = item->isEnabled();
    const bool sends = item->targetAnswersAction();
    const ZTViewMenuItem::Action action = item->theAction();
    const ZTViewMenuItem::Action disabledAction = item->m_disabledAction;
    // The delegate may delete the menu during its call; the guarded pointers then turn null, and
    // the lines after it check them before touching a member.
    const QPointer<ZTViewMenu> self(this);

    if (m_delegate)
        m_delegate->viewMenu(this, item);
    if (self && item && m_behavior == 1)
        item->setIsSelected(true);
    if (enabled && sends && item)
        action(item);
    else if (!enabled && disabledAction)
        disabledAction(item);
}
