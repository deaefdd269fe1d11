/*
 * Records a modifier mask and a key name from key events and paints them in a pill-shaped field. A
 * mouse release inside the field starts recording unless it hits a button; key events then change
 * mTypedModifierFlags and mTypedKeyValue until a nameable key comes with a modifier, and the
 * delegate is told. Recording counts only while m_isRecoding and the keyboard focus hold together,
 * so a change of either is followed by updateGrabPause. paintEvent lays out the two buttons, and
 * mouse releases are tested against those rectangles.
 */
#include "shared/controls/ZTShortcutRecorderControl.h"

#include "platform/HotKeyRegistrar.h"
#include "shared/Lang.h"
#include "shared/ToolHotKey.h"
#include "shared/controls/ControlFonts.h"
#include "shared/controls/ControlImage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {

constexpr double kButtonSize = 14;
const QColor kRecordingText = QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.4f);
const QColor kBorder = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3); // the platform's dark grey
const QColor kFocusRing(0x2f, 0x6f, 0xed, 110);

// The modifier a modifier key stands for; none for other keys.
Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

// Synthesised events carry no X keycode: name them by Qt's key.
QString keyNameForQtKey(int key)
{
    // Relies on Qt numbering letters, digits and function keys consecutively: Key_A + 2 gives "C",
    // Key_F1 + 4 gives "F5".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(char16_t('A' + (key - Qt::Key_A))));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(char16_t('0' + (key - Qt::Key_0))));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F15)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Comma:
        return QStringLiteral(",");
    case Qt::Key_Period:
        return QStringLiteral(".");
    case Qt::Key_Slash:
        return QStringLiteral("/");
    case Qt::Key_BracketLeft:
        return QStringLiteral("[");
    case Qt::Key_BracketRight:
        return QStringLiteral("]");
    default:
        return QString();
    }
}

QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

} // namespace

ZTShortcutRecorderControl::ZTShortcutRecorderControl(QWidget* parent)
    : QWidget(parent)
    , m_clickPlaceholder(Lang::LangWithKeys(QStringLiteral("Options:HotkeyClickToSetShortcut")))
    , m_typeShortcutPlaceholder(Lang::LangWithKeys(QStringLiteral("Options:HotkeyTypeShortcut")))
{
    setObjectName(QStringLiteral("ZTShortcutRecorderControl"));
    setFocusPolicy(Qt::ClickFocus);
    // Moves must also arrive with no mouse button held, or the button under the pointer would not
    // be drawn highlighted.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(22);
    // The signal covers the whole application, so it also reaches recorders that are idle;
    // clearByUser drops it for those. Giving this as context ends the connection when the control
    // is destroyed.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { activeWindowChanged(); });
}

ZTShortcutRecorderControl::~ZTShortcutRecorderControl()
{
    // A control destroyed in mid-recording still holds the pause; without this the global hot keys
    // would stay released.
    if (m_pausingGrabs)
        platform::HotKeyRegistrar::resumeGrabs();
}

void ZTShortcutRecorderControl::setOldShortcutKeyValue(const QString& keyValue, quint64 oldModifierFlagsMask)
{
    mTypedModifierFlags = oldModifierFlagsMask;
    mTypedKeyValue = keyValue.isNull() ? QString() : keyValue.toUpper();
    update();
}

void ZTShortcutRecorderControl::setClickPlaceholder(const QString& text)
{
    m_clickPlaceholder = text;
    update();
}

void ZTShortcutRecorderControl::setTypeShortcutPlaceholder(const QString& text)
{
    m_typeShortcutPlaceholder = text;
    update();
}

void ZTShortcutRecorderControl::clear()
{
    mTypedKeyValue = QString();
    mTypedModifierFlags = 0;
    m_snapbackButtonRect = QRectF();
    m_clearButtonRect = QRectF();
}

QString ZTShortcutRecorderControl::typedModifierFlagsStringValue() const
{
    return ToolHotKey::modifierNames(mTypedModifierFlags);
}

QString ZTShortcutRecorderControl::hotKeyText() const
{
    return ToolHotKey::displayText(mTypedModifierFlags, mTypedKeyValue);
}

bool ZTShortcutRecorderControl::isRecordingWithFocus() const
{
    return m_isRecoding && hasFocus();
}

QString ZTShortcutRecorderControl::keyNameForKeyEvent(const QKeyEvent* event)
{
    // On X11 the native scan code is the X keycode. A nonzero code without a name gives null and
    // does not fall back to Qt's key.
    if (event->nativeScanCode() != 0) {
        const QString name = platform::HotKeyRegistrar::keyNameForKeycode(event->nativeScanCode());
        return name.isEmpty() ? QString() : name.toUpper();
    }
    return keyNameForQtKey(event->key());
}

// ----------------------------------------------------------------- recording

void ZTShortcutRecorderControl::startRecording()
{
    // Set before setFocus, because a focus-in event sent from there runs updateGrabPause and must
    // find recording on. The call below is still needed: if the control already has the focus,
    // setFocus sends no such event.
    m_isRecoding = true;
    setFocus(Qt::MouseFocusReason);
    updateGrabPause();
    update();
}

void ZTShortcutRecorderControl::leaveBySnapback()
{
    m_isRecoding = false;
    m_snapbackButtonRect = QRectF();
    m_clearButtonRect = QRectF();
    updateGrabPause();
    update();
    // Unlike clearByUser this keeps mask and key name, so a control left while showing Ctrl+F5
    // goes on showing it and makes no call.
    if (mTypedModifierFlags == 0 && m_delegate)
        m_delegate->shortcutRecordDidCancel(this);
}

void ZTShortcutRecorderControl::clearByUser()
{
    // A change of the active window calls this on idle recorders too; without the test they would
    // lose their stored hot keys.
    if (!m_isRecoding)
        return;
    m_isRecoding = false;
    clear();
    updateGrabPause();
    update();
    if (m_delegate)
        m_delegate->shortcutRecordClear(this);
}

void ZTShortcutRecorderControl::activeWindowChanged()
{
    // Another window took the activation, or this one lost it.
    clearByUser();
}

void ZTShortcutRecorderControl::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    // Recording has already ended when the user lets go of Ctrl after Ctrl+F5, so this test keeps
    // that release from wiping the finished hot key.
    if (!isRecordingWithFocus())
        return;
    // A modifier change begins a new combination: with Ctrl+F5 shown, pressing Shift alone leaves
    // the Shift mask and no key name.
    mTypedKeyValue = QString();
    mTypedModifierFlags = ToolHotKey::modifierFlagsFromQtModifiers(modifiers) & ToolHotKey::kAllModifiers;
    update();
}

void ZTShortcutRecorderControl::updateGrabPause()
{
    // m_pausingGrabs remembers whether this control holds a pause, so pauseGrabs and resumeGrabs
    // are called strictly in turn, however often this runs.
    const bool pause = isRecordingWithFocus();
    if (pause == m_pausingGrabs)
        return;
    m_pausingGrabs = pause;
    if (pause)
        platform::HotKeyRegistrar::pauseGrabs();
    else
        platform::HotKeyRegistrar::resumeGrabs();
}

// -------------------------------------------------------------------- events

bool ZTShortcutRecorderControl::event(QEvent* event)
{
    // While recording, combinations are ours, not the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isRecordingWithFocus()) {
        // Accepting the override makes Qt deliver the combination as a normal key press, which
        // keyPressEvent records, instead of running a matching shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ZTShortcutRecorderControl::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifier modifier = modifierOfKey(event->key());
    if (modifier != Qt::NoModifier) {
        // The key's own modifier is added here and removed in keyReleaseEvent, so the mask is
        // right whether or not the event's state already counts it: Shift pressed with Ctrl held
        // gives Ctrl and Shift.
        modifiersChanged(event->modifiers() | modifier);
        QWidget::keyPressEvent(event);
        return;
    }
    const quint64 flags = ToolHotKey::modifierFlagsFromQtModifiers(event->modifiers()) & ToolHotKey::kAllModifiers;
    // A key without a modifier, such as plain F5, changes nothing and recording goes on.
    if (isRecordingWithFocus() && flags != 0) {
        mTypedKeyValue = QString();
        const QString name = keyNameForKeyEvent(event);
        if (!name.isEmpty()) {
            mTypedKeyValue = name;
            // The modifiers of the key press itself: the same as the last
            // change, also when they were held before recording began.
            mTypedModifierFlags = flags;
            // Recording ends and the grabs are resumed before the delegate call, so the delegate
            // finds isRecoding() false and the new values in place. The control is still used
            // after the call, so the delegate must not delete it there.
            m_isRecoding = false;
            updateGrabPause();
            if (m_delegate)
                m_delegate->shortcutRecordDidDone(this, mTypedKeyValue, mTypedModifierFlags);
            update();
        }
    }
    QWidget::keyPressEvent(event);
}

void ZTShortcutRecorderControl::keyReleaseEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifier modifier = modifierOfKey(event->key());
    if (modifier != Qt::NoModifier)
        modifiersChanged(event->modifiers() & ~Qt::KeyboardModifiers(modifier));
    QWidget::keyReleaseEvent(event);
}

void ZTShortcutRecorderControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // m_isRecoding survives a loss of focus inside the window, so coming back takes up recording
    // again and releases the global hot keys once more.
    updateGrabPause();
    update();
}

void ZTShortcutRecorderControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    updateGrabPause();
    update();
}

void ZTShortcutRecorderControl::mousePressEvent(QMouseEvent* event)
{
    // The press changes just the look; the action waits for mouseReleaseEvent, so dragging off the
    // control before letting go cancels the click.
    m_isMouseDown = true;
    m_mouse = event->position();
    update();
}

void ZTShortcutRecorderControl::mouseMoveEvent(QMouseEvent* event)
{
    m_mouse = event->position();
    update();
}

void ZTShortcutRecorderControl::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_isMouseEnter = true;
    m_mouse = event->position();
    update();
}

void ZTShortcutRecorderControl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_isMouseEnter = false;
    m_mouse = QPointF(-1, -1);
    update();
}

void ZTShortcutRecorderControl::mouseReleaseEvent(QMouseEvent* event)
{
    m_isMouseDown = false;
    const QPointF point = event->position();
    m_mouse = point;
    if (!QRectF(rect()).contains(point)) {
        QWidget::mouseReleaseEvent(event);
        update();
        return;
    }
    // The rectangles are those of the last paint. An empty rectangle contains no point, so a
    // button that is not shown cannot be hit.
    if (m_isRecoding && m_snapbackButtonRect.contains(point)) {
        leaveBySnapback();
        return;
    }
    if (m_isRecoding && m_clearButtonRect.width() > 0 && m_clearButtonRect.contains(point)) {
        clearByUser();
        return;
    }
    startRecording();
}

// ------------------------------------------------------------------- drawing

void ZTShortcutRecorderControl::layoutButtons()
{
    m_snapbackButtonRect = QRectF();
    m_clearButtonRect = QRectF();
    if (!isRecordingWithFocus())
        return;
    const double w = width();
    const double y = (height() - kButtonSize) / 2;
    // In a control 200 by 24, y is 5; the clear button spans 181 to 195 and snapback 162 to 176, 5
    // pixels apart. Without a complete hot key there is no clear button and snapback moves to 181.
    if (mTypedModifierFlags != 0 && !mTypedKeyValue.isEmpty()) {
        m_clearButtonRect = QRectF(w - 19, y, kButtonSize, kButtonSize);
        m_snapbackButtonRect = QRectF(w - 38, y, kButtonSize, kButtonSize);
    } else {
        m_snapbackButtonRect = QRectF(w - 19, y, kButtonSize, kButtonSize);
    }
}

void ZTShortcutRecorderControl::paintEvent(QPaintEvent*)
{
    const bool recording = isRecordingWithFocus();
    const double w = width();
    const double h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Background and border, as a pill.
    const QRectF background(1, 1, w - 2, h - 2);
    if (recording) {
        painter.setBrush(Qt::white);
    } else {
        QLinearGradient gradient(0, 0, 0, h);
        if (m_isMouseDown && m_isMouseEnter) {
            gradient.setColorAt(0, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f));
            gradient.setColorAt(1, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.1f));
        } else {
            gradient.setColorAt(0, Qt::white);
            gradient.setColorAt(1, QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        }
        painter.setBrush(gradient);
    }
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(background, h / 2, h / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kBorder, 0.5));
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 2, h / 2);
    if (recording) {
        painter.setPen(QPen(kFocusRing, 2));
        // The pen is 2 wide on a line inset by 2, so the ring covers 1 to 3 pixels from the edge.
        painter.drawRoundedRect(QRectF(2, 2, w - 4, h - 4), (h - 4) / 2, (h - 4) / 2);
    }

    const QFont font = ControlFonts::helvetica(12);
    painter.setFont(font);
    const auto drawCentred = [&](const QString& text, const QColor& colour, double shift, double widen) {
        const QSizeF size = textSize(font, text);
        painter.setPen(colour);
        painter.drawText(QRectF((w - size.width()) / 2 - shift, (h - size.height()) / 2, size.width() + widen,
                                size.height()),
                         Qt::AlignLeft | Qt::AlignTop, text);
    };
    if (mTypedModifierFlags == 0)
        drawCentred(recording ? m_typeShortcutPlaceholder : m_clickPlaceholder,
                    recording ? kRecordingText : QColor(Qt::black), 0, 0);
    else if (mTypedKeyValue.isEmpty() && recording)
        drawCentred(typedModifierFlagsStringValue(), kRecordingText, 0, 0);
    // Text 90 wide in a control 200 wide would start at 55; shifted by 5 and widened by 10, its
    // box runs from 50 to 150, still centred, with the text at its left.
    if (!mTypedKeyValue.isEmpty())
        drawCentred(hotKeyText(), recording ? kRecordingText : QColor(Qt::black), 5, 10);

    layoutButtons();
    if (!m_snapbackButtonRect.isEmpty()) {
        const bool over = m_snapbackButtonRect.contains(m_mouse);
        ControlImage::named(over ? QStringLiteral("shortcut-recorder-snapback-highlighted")
                                 : QStringLiteral("shortcut-recorder-snapback"))
            .drawInRect(painter, m_snapbackButtonRect);
    }
    if (m_clearButtonRect.width() > 0) {
        const bool over = m_clearButtonRect.contains(m_mouse);
        ControlImage::named(over ? QStringLiteral("shortcut-recorder-clear-highlighted")
                                 : QStringLiteral("shortcut-recorder-clear"))
            .drawInRect(painter, m_clearButtonRect);
    }
}
