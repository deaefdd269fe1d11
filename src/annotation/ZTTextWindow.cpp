/*
 * Hosts a plain-text editor in a translucent window whose height follows the text. A change of the
 * text runs from the editor's textChanged signal through fittingTextHeight() to textDidChange(),
 * which passes a new frame to setFrame(). m_frame, in screen points, is the master copy, and
 * applyFrame() derives the widget's geometry from it. If no coordinate space has been set by then,
 * applyFrame() takes the current one and keeps it.
 */
#include "annotation/ZTTextWindow.h"

#include "annotation/AnnotationFonts.h"
#include "annotation/ZTBasicCustomView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <cmath>

namespace {

// The text starts 5 points right of the window's left edge, where the
// committed text is drawn.
constexpr double kTextInset = 5;
const QRectF kInitialFrame(0, 0, 220, 26);

} // namespace

std::unique_ptr<ZTTextWindow> ZTTextWindow::loadFromNib()
{
    return std::unique_ptr<ZTTextWindow>(new ZTTextWindow());
}

ZTTextWindow::ZTTextWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ZTTextWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);

    m_textView = new QTextEdit(this);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setFrameShape(QFrame::NoFrame);
    // Pasted text loses its formatting here, so the whole text keeps the one font and colour that
    // the window reports.
    m_textView->setAcceptRichText(false);
    m_textView->setContextMenuPolicy(Qt::NoContextMenu);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->viewport()->setAutoFillBackground(false);
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(palette);
    QTextDocument* document = m_textView->document();
    // With no document margin, nothing is added to the height that fittingTextHeight() measures;
    // the side insets come from the root frame instead.
    document->setDocumentMargin(0);
    QTextFrameFormat margins = document->rootFrame()->frameFormat();
    margins.setLeftMargin(kTextInset);
    margins.setRightMargin(kTextInset);
    document->rootFrame()->setFrameFormat(margins);
    // Connected after the margins are set: m_frame is still empty here, and a change of the
    // document would be measured against a width of 0.
    QObject::connect(m_textView, &QTextEdit::textChanged, this, [this] { textDidChange(fittingTextHeight()); });
    m_textView->installEventFilter(this);

    m_frame = kInitialFrame;
    resize(m_frame.size().toSize());
    setColor(QColor());
    setFont(QFont());
}

void ZTTextWindow::applyFrame()
{
    if (!m_space)
        m_space = platform::Displays::currentCoordinateSpace();
    setGeometry(m_space->logicalRectFromSpecRect(m_frame).toRect());
}

void ZTTextWindow::setFrame(const QRectF& frame, bool display)
{
    m_frame = frame;
    applyFrame();
    if (display && isVisible())
        repaint();
}

void ZTTextWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
    m_textView->setFocus();
}

void ZTTextWindow::activateIgnoringOtherApps()
{
    raise();
    activateWindow();
}

void ZTTextWindow::setFont(const QFont& font)
{
    // A font equal to QFont() counts as not chosen.
    const QFont chosen = font == QFont() ? AnnotationFonts::systemFont() : font;
    m_textView->setFont(chosen);
    const int size = static_cast<int>(AnnotationFonts::pointSize(chosen));
    // Only the height changes, so here the top edge moves: with y 100 and height 26, a size of 40
    // raises the top from 126 to 140.
    if (size > m_frame.height()) {
        m_frame.setHeight(size);
        applyFrame();
        update();
    }
}

QFont ZTTextWindow::textFont() const
{
    return m_textView->font();
}

void ZTTextWindow::setColor(const QColor& color)
{
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Text, color.isValid() ? color : QColor(Qt::black));
    m_textView->setPalette(palette);
}

QColor ZTTextWindow::textColor() const
{
    return m_textView->palette().color(QPalette::Text);
}

QString ZTTextWindow::text() const
{
    return m_textView->toPlainText();
}

void ZTTextWindow::setText(const QString& text)
{
    m_textView->setPlainText(text);
}

bool ZTTextWindow::isClickOn(const QPointF& point) const
{
    // A frame at (100, 100) of 220 by 26 is tested as x 94 to 326 and y 94 to 132.
    return graffitRectContainsPoint(m_frame.adjusted(-6, -6, 6, 6), point);
}

bool ZTTextWindow::isEditing() const
{
    return !m_textView->isReadOnly();
}

void ZTTextWindow::endEditing()
{
    // paintEvent() reads m_editing while isEditing() asks the editor's read-only state, so both
    // must change together.
    m_editing = false;
    m_textView->setReadOnly(true);
    // Must follow setReadOnly(), which itself sets the interaction flags and would leave the text
    // selectable by mouse.
    m_textView->setTextInteractionFlags(Qt::NoTextInteraction);
    update();
}

double ZTTextWindow::fittingTextHeight() const
{
    QTextDocument* document = m_textView->document();
    // Wraps the document at the window's width before measuring; rounding up keeps a fraction of a
    // point from cutting the last line.
    document->setTextWidth(m_frame.width());
    return std::ceil(document->size().height());
}

void ZTTextWindow::textDidChange(double textHeight)
{
    double t = textHeight;
    // Growth stops at the bottom of the recorded region.
    if (m_maxSize.height() > 0 && t > m_maxSize.height())
        t = m_maxSize.height();
    const double h = m_frame.height();
    // As y points upwards, the origin drops by what the height gains: y 100 and height 26 with t =
    // 52 give y 74, and the top stays at 126. Deleting text raises the origin the same way.
    setFrame(QRectF(m_frame.x(), m_frame.y() - (t - h), m_frame.width(), t), false);
}

bool ZTTextWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Return commits, as chat and drawing programs do; Shift+Return is the new line.
    if (watched == m_textView && event->type() == QEvent::KeyPress && isEditing()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                m_textView->textCursor().insertText(QStringLiteral("\n"));
            else if (m_returnHandler)
                m_returnHandler();
            // The key is consumed even without a handler, so the editor never inserts a line break
            // of its own.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZTTextWindow::resizeEvent(QResizeEvent*)
{
    m_textView->setGeometry(rect());
}

void ZTTextWindow::paintEvent(QPaintEvent*)
{
    if (!m_editing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0x2f, 0x6f, 0xed), 1));
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.8f));
    // Half a point inwards, the 1-point outline lies fully inside the window instead of being cut
    // at its edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}
