/*
 * Paints the toolbar's header strip and tells where its title and icon lie. The setters only store
 * a value and ask for a repaint; the rectangles are worked out afresh on each call from the
 * widget's size and the title, so nothing has to be refreshed after a resize. The title's
 * rectangle is the base for the other two: the steady part starts at its left edge and the icon
 * hangs off that edge.
 */
#include "region/RegionRecordPanelHeader.h"

#include "shared/controls/ControlFonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kLineColor = QColor::fromRgbF(0.6745098039215687f, 0.6705882352941176f, 0.6745098039215687f, 1.0f);

// Used for measuring as well as for painting; with two different fonts the rectangles would no
// longer fit the drawn text.
QFont titleFont()
{
    return ControlFonts::helvetica(13);
}

} // namespace

RegionRecordPanelHeader::RegionRecordPanelHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RegionRecordPanelHeader"));
    // Presses fall through to the toolbar, which moves with them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RegionRecordPanelHeader::setTitle(const QString& title, float alpha, qsizetype steadyLength)
{
    _title = title;
    _titleAlpha = alpha;
    // Kept within the title: a length of 20 for an 8-character title becomes 8, and a negative one
    // 0.
    _steadyLength = std::clamp<qsizetype>(steadyLength, 0, title.size());
    update();
}

void RegionRecordPanelHeader::setTitleAlpha(float alpha)
{
    _titleAlpha = alpha;
    update();
}

void RegionRecordPanelHeader::setImage(const ControlImage& image)
{
    _image = image;
    update();
}

void RegionRecordPanelHeader::setBackgroundColor(const QColor& color)
{
    _backgroundColor = color;
    update();
}

QRectF RegionRecordPanelHeader::titleRect() const
{
    // Only a null string counts as no title. An empty one yields a rectangle of no width at the
    // centre, which is not null because it has a height.
    if (_title.isNull())
        return {};
    const QFontMetricsF metrics(titleFont());
    const QSizeF size(metrics.horizontalAdvance(_title), metrics.height());
    return {(width() - size.width()) * 0.5, (height() - size.height()) * 0.5, size.width(), size.height()};
}

QRectF RegionRecordPanelHeader::steadyRect() const
{
    const QRectF title = titleRect();
    if (title.isNull())
        return {};
    const double width = QFontMetricsF(titleFont()).horizontalAdvance(_title.left(_steadyLength));
    return {title.x(), title.y(), width, title.height()};
}

QRectF RegionRecordPanelHeader::imageRect() const
{
    if (_image.isNull())
        return {};
    // Left of the text's origin: the title's left edge, or the centre
    // without a title. One point above the bottom edge.
    const QRectF title = titleRect();
    const double textX = title.isNull() ? width() * 0.5 : title.x();
    // In a strip 400 wide and 22 high, a title 100 wide starts at 150, so the icon sits at (125,
    // 1).
    return {textX - kImageGap - kImageSize, height() - 1 - kImageSize, kImageSize, kImageSize};
}

void RegionRecordPanelHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (_backgroundColor.isValid()) {
        painter.fillRect(rect(), _backgroundColor);
        painter.setPen(QPen(kLineColor, 1));
        // Half a point up centres the 1-point pen on the last pixel row, so the line is not cut or
        // smeared over two rows.
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
    if (!_title.isNull()) {
        const QRectF rect = titleRect();
        const QString steady = _title.left(_steadyLength);
        const QString rest = _title.mid(_steadyLength);
        const double restX = steadyRect().right();
        QColor ink = Qt::black;
        painter.setFont(titleFont());
        painter.setPen(ink);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, steady);
        // At alpha 0 the rest vanishes but keeps its place, since the rectangles do not depend on
        // alpha.
        ink.setAlphaF(_titleAlpha);
        painter.setPen(ink);
        painter.drawText(QRectF(restX, rect.y(), rect.right() - restX, rect.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, rest);
    }
    _image.drawInRect(painter, imageRect());
}
