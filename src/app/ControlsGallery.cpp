/*
 * Builds sample windows that show the shared controls in chosen states, and lists them by name in
 * windows() with a function that makes each one. GalleryPanel arranges the samples in captioned
 * rows, PopoverSample draws a drop-down menu under its button inside an ordinary widget, and
 * alertSheet fills in the message boxes. States that normally need a pointer or keyboard are
 * produced by sending events straight to the controls. The recorder samples must be shown before
 * they take on their recording state, while the others are complete when returned.
 */
#include "app/ControlsGallery.h"

#include "app/RecordErrorTexts.h"
#include "app/WindowGalleryPages.h"
#include "conversion/VideoMetaInfo.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/ZTAlertWindow.h"
#include "shared/controls/ZTButton.h"
#include "shared/controls/ZTPopover.h"
#include "shared/controls/ZTShortcutRecorderControl.h"
#include "shared/controls/ZTToolTips.h"
#include "shared/controls/ZTViewMenu.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace app::ControlsGallery {
namespace {

// Only fills the sheet in and never runs it, so the caller gets an ordinary widget to show or
// draw. Buttons are added in the order of the list.
std::unique_ptr<QWidget> alertSheet(int style, const QString& heading, const QString& detail,
                                    const QStringList& buttons)
{
    auto alert = std::make_unique<AlertSheet>();
    alert->setAlertStyle(style);
    alert->setMessageText(heading);
    alert->setInformativeText(detail);
    for (const QString& title : buttons)
        alert->addButtonWithTitle(title);
    return alert;
}

// Looks the key up in the program's own texts, so the samples appear in the language in use.
QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// A gallery window: captioned rows of controls on a light background.
class GalleryPanel : public QWidget {
public:
    explicit GalleryPanel(const QString& title)
    {
        setWindowTitle(title);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(0xf6, 0xf7, 0xf9));
        setPalette(palette);
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(24, 20, 24, 20);
        m_grid->setHorizontalSpacing(20);
        m_grid->setVerticalSpacing(14);
        // The last column takes the spare width, so the caption column stays as narrow as its
        // longest text.
        m_grid->setColumnStretch(2, 1);
    }

    // A caption at the left, the widgets beside it.
    void addRow(const QString& caption, const QList<QWidget*>& widgets)
    {
        auto* label = new QLabel(caption, this);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0x6b, 0x72, 0x7d));
        label->setPalette(palette);
        // rowCount is one past the last row, so each call adds below the earlier ones. An empty
        // grid already counts one row, so the first captioned row lands at index 1 and row 0 stays
        // empty and takes no height.
        const int row = m_grid->rowCount();
        m_grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        auto* strip = new QHBoxLayout;
        strip->setSpacing(16);
        for (QWidget* widget : widgets) {
            // The panel takes ownership here; the helpers in this namespace hand over widgets
            // without a parent.
            widget->setParent(this);
            strip->addWidget(widget, 0, Qt::AlignVCenter);
        }
        // Pushes the widgets to the left instead of spreading them over the width.
        strip->addStretch(1);
        m_grid->addLayout(strip, row, 1, 1, 2);
    }

private:
    QGridLayout* m_grid;
};

// Returns a button without a parent, which the caller has to place in a panel or sample. The right
// image is usually the arrow of a drop-down.
ZTButton* button(const QString& title, const char* image = nullptr, const char* rightImage = nullptr)
{
    auto* b = new ZTButton;
    b->setTitle(title);
    if (image)
        b->setImage(ControlImage::named(QString::fromLatin1(image)));
    if (rightImage)
        b->setRightImage(ControlImage::named(QString::fromLatin1(rightImage)));
    // Measured after title and images are set, since they determine the size hint. The result is
    // at least 96 by 30: a hint of 140 by 26 becomes 140 by 30.
    b->setMinimumSize(b->sizeHint().expandedTo(QSize(96, 30)));
    return b;
}

// The tool-tip box as the shared window draws it, at rest in the gallery.
QWidget* toolTipSample(const QString& tip)
{
    auto* holder = new QWidget;
    auto* label = new QLabel(tip, holder);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    // The label takes its size from the text in the new font, so this has to follow setFont and
    // come before the box is measured.
    label->adjustSize();
    // Leaves 8 pixels at each side and 5 above and below: a label of 40 by 15 gives a box of 56 by
    // 25.
    const QSize box = label->size() + QSize(16, 10);
    holder->setFixedSize(box + QSize(int(ZTToolTips::kExtraWidth), int(ZTToolTips::kExtraHeight)));
    auto* back = new ToolTipsBackView(holder);
    back->setGeometry(holder->rect());
    // The box is drawn relative to the window; here the holder stands for it.
    back->lower();
    // The extra height lies above the box, so the text starts below it, with the same 8 and 5
    // pixels of padding as in the box size.
    label->move(8, int(ZTToolTips::kExtraHeight) + 5);
    return holder;
}

std::unique_ptr<QWidget> buttonsGallery()
{
    auto panel = std::make_unique<GalleryPanel>(QStringLiteral("Buttons"));
    panel->addRow(QStringLiteral("ZTButton"), {button(text("Button:Start")), button(text("Button:StartRecording"), "gallery-record"),
                                               button(text("Button:OpenFolder"), "gallery-folder", "chevron-down")});
    ZTButton* disabled = button(text("Button:Convert"), "gallery-record");
    disabled->setEnabled(false);
    ZTButton* iconOnly = button(QString(), "gallery-folder");
    // Undoes the minimum width of 96 that button() sets, which would leave a lone icon in a wide
    // empty button.
    iconOnly->setMinimumSize(36, 30);
    ZTButton* coloured = button(text("Button:Stop"));
    coloured->setTitleColor(QColor(0xe5, 0x48, 0x4d));
    panel->addRow(QStringLiteral("States"), {disabled, iconOnly, coloured});

    auto* normal = new HoverButton(QRect(0, 0, 28, 28), ControlImage::named(QStringLiteral("gallery-folder")),
                                   ControlImage::named(QStringLiteral("gallery-folder-hover")));
    auto* hovered = new HoverButton(QRect(0, 0, 28, 28), ControlImage::named(QStringLiteral("gallery-folder")),
                                    ControlImage::named(QStringLiteral("gallery-folder-hover")));
    // Only the second button receives the enter event, so the row shows the normal and the hovered
    // image side by side.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(hovered, &enter);
    // The layout may resize its widgets, so the size given to the constructor is fixed here as
    // well.
    for (HoverButton* b : {normal, hovered})
        b->setFixedSize(28, 28);
    panel->addRow(QStringLiteral("HoverButton"), {normal, hovered});
    panel->addRow(QStringLiteral("Tool tip"), {toolTipSample(text("Button:Pause"))});
    // The height is asked for after the last row has been added; the width is set by hand.
    panel->resize(560, panel->sizeHint().height());
    return panel;
}

// --------------------------------------------------------------- popovers

void hover(QWidget* widget)
{
    // sendEvent delivers the event before it returns and does not take ownership, so an event on
    // the stack will do, and no real pointer has to be over the widget.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(widget, &enter);
}

// Shows two menus side by side: one of commands with icons, a separator, a disabled entry and a
// hovered one, and one of choices with a selected and a hovered entry.
std::unique_ptr<QWidget> viewMenusGallery()
{
    auto panel = std::make_unique<GalleryPanel>(QStringLiteral("Drop-down menus"));

    auto* commands = new ZTViewMenu;
    auto* region = new ZTViewMenuItem(text("Button:StartRecording"), {}, nullptr);
    region->setImage(ControlImage::named(QStringLiteral("gallery-record")));
    commands->addViewMenuItem(region);
    auto* folder = new ZTViewMenuItem(text("Button:OpenFolder"), {}, nullptr);
    folder->setImage(ControlImage::named(QStringLiteral("gallery-folder")).withSize(QSizeF(16, 16)));
    commands->addViewMenuItem(folder);
    commands->addViewMenuItem(ZTViewMenuItem::separateItem());
    auto* disabled = new ZTViewMenuItem(text("Button:BurnToDVD"), {}, nullptr);
    disabled->setEnabled(false);
    commands->addViewMenuItem(disabled);
    commands->addViewMenuItem(new ZTViewMenuItem(text("Button:Feedback"), {}, nullptr));
    hover(folder);

    auto* choices = new ZTViewMenu;
    choices->setBehavior(1);
    const char* const sources[] = {"Comm:None", "Options:RecordingSystemSound", "Options:RecordingMicrophone",
                                   "Options:RecordingBothSystemSoundAndMicrophone"};
    for (const char* key : sources)
        choices->addViewMenuItem(new ZTViewMenuItem(text(key), {}, nullptr));
    // The indexes follow the order of sources: entry 1, the system sound, is selected and entry 2,
    // the microphone, is hovered, so the two kinds of highlight can be compared.
    choices->menuItems().at(1)->setIsSelected(true);
    hover(choices->menuItems().at(2));

    // Both samples go into one holder because addRow centres its widgets vertically. Here they are
    // aligned at the top, so the two buttons stay level although the menus differ in height.
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    row->addWidget(new PopoverSample(commands, button(text("Button:Start"), "gallery-record", "chevron-down")), 0,
                   Qt::AlignTop);
    row->addWidget(new PopoverSample(choices, button(text("Button:Start"), "gallery-record", "chevron-down")), 0,
                   Qt::AlignTop);
    panel->addRow(QStringLiteral("ZTPopover"), {strip});
    panel->resize(panel->sizeHint());
    return panel;
}

// ------------------------------------------------------- shortcut recorder

// The four hot keys of the preferences, one control of them in a state.
class RecorderSample : public GalleryPanel {
public:
    // Idle leaves the controls untouched; the other two put one control into recording once the
    // window is shown.
    enum class State { Idle, RecordingModifiers, RecordingHotKey };

    explicit RecorderSample(State state)
        : GalleryPanel(QStringLiteral("Hot keys"))
        , m_state(state)
    {
        const char* const labels[] = {"Options:GeneralHotkeyStart", "Options:GeneralHotkeyStop",
                                      "Options:GeneralHotkeyPause", "Options:HotkeyShowOrHiddenRecToolbar"};
        // Each entry belongs to the label at the same index, and the loop below counts to four for
        // both arrays. The null entry leaves the third control without a stored hot key.
        const std::pair<const char*, quint64> keys[] = {
            {"S", 0x80000}, {"F5", 0x60000}, {nullptr, 0}, {"E", 0x140000}};
        for (int i = 0; i < 4; ++i) {
            auto* control = new ZTShortcutRecorderControl;
            control->setFixedSize(220, 24);
            if (keys[i].first)
                control->setOldShortcutKeyValue(QString::fromLatin1(keys[i].first), keys[i].second);
            m_controls.append(control);
            addRow(text(labels[i]), {control});
        }
        resize(470, sizeHint().height());
    }

protected:
    // The recording states are set up here and not in the constructor, because the control is to
    // be clicked in a window that is already shown.
    void showEvent(QShowEvent* event) override
    {
        GalleryPanel::showEvent(event);
        if (m_state == State::Idle)
            return;
        activateWindow();
        // The delay gives the window time to become active. With this panel as context, the
        // timer's work is dropped if the panel is deleted first.
        QTimer::singleShot(100, this, [this] {
            // The first control for modifiers held, the last with its stored hot key.
            ZTShortcutRecorderControl* control = m_state == State::RecordingModifiers ? m_controls.first()
                                                                                      : m_controls.last();
            // Half-way down the control, which is 24 high, and 40 pixels from its left edge.
            const QPointF at(40, 12);
            // A press and a release together make one click. The release reports no button as
            // held, as a real one does.
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, control->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(control, &event);
            }
            // For the stored hot key the click alone is enough; this state goes on to press
            // modifiers.
            if (m_state == State::RecordingModifiers) {
                // Each event carries the modifiers held before its own key went down: none for
                // Control, then Control for Shift. No release and no further key follow, so the
                // control stays at the point where only modifiers are held.
                QKeyEvent control1(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
                QApplication::sendEvent(control, &control1);
                QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
                QApplication::sendEvent(control, &shift);
            }
        });
    }

private:
    State m_state;
    // The controls belong to the panel as its children; the list only finds them again in
    // showEvent.
    QList<ZTShortcutRecorderControl*> m_controls;
};

// The message with a link: the installed sound device, and the online help.
std::unique_ptr<QWidget> alertWindowSample()
{
    auto* alert = ZTAlertWindow::LoadFromNib();
    // The one string serves both as the message and as the text handed to addURL with the address.
    const QString help = text("CommLang:Help");
    alert->setMessageText(text("Record:VirtualSoundInstalledSuccess"));
    alert->setMessage(help);
    alert->addURL(QStringLiteral("https://example.org/reelwright/guide"), help);
    // LoadFromNib returns a bare pointer, and from here on the caller's unique_ptr owns the alert.
    return std::unique_ptr<QWidget>(alert);
}

// The properties of a sample recording, as the list's Properties command shows them.
std::unique_ptr<QWidget> propertiesAlert()
{
    // value(0) gives an empty path when there are no sample recordings, where at(0) would be out
    // of range.
    const QString path = WindowGallery::sampleRecordings().value(0);
    return alertSheet(AlertSheet::Informational, QFileInfo(path).fileName(), VideoMetaInfo::getVideoInfoFromFile(path),
                      {text("Button:OK")});
}

} // namespace

// Places the anchor first, then the menu below it, then sizes itself around both; each step reads
// the geometry set by the one before. The anchor and the content become children of the sample.
PopoverSample::PopoverSample(ZTViewMenu* menu, QWidget* anchor)
{
    // Space kept free around the content, so that the shadow painted by this widget is not cut off
    // at its edge.
    const int margin = PopoverWindow::kShadowMargin;
    m_anchor = anchor;
    m_anchor->setParent(this);
    // An anchor from button() has a minimum size, which is used. One without, where width or
    // height is zero, falls back to its size hint.
    const QSize anchorSize = m_anchor->minimumSize().isEmpty() ? m_anchor->sizeHint() : m_anchor->minimumSize();
    m_anchor->setGeometry(QRect(QPoint(margin + 24, 16), anchorSize));
    // Only the states set here show, whatever the pointer does.
    for (ZTViewMenuItem* item : menu->menuItems())
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_content = new PopoverWindowContentView(menu, 3, this);
    // QRect::bottom() is the last row inside the rectangle, hence the 1: an anchor at 16 with a
    // height of 30 ends at row 45, and the content starts at 46.
    m_content->move(margin, m_anchor->geometry().bottom() + 1);
    // The distance from the content's centre to the anchor's, negative when the anchor is further
    // left. An anchor 96 wide has its centre 71 from the margin and content 200 wide has it at 99,
    // which gives -28. It has to follow the move above.
    m_content->setArrowOffset(m_anchor->geometry().center().x() - m_content->geometry().center().x());
    // The wider of the two sets the width, so a button reaching past a narrow menu is not cut off.
    setFixedSize(std::max(m_content->geometry().right(), m_anchor->geometry().right()) + 1 + margin,
                 m_content->geometry().bottom() + 1 + margin);
}

void PopoverSample::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The outline is in the content's own coordinates, so it is shifted to where the content sits
    // in this widget. A parent paints before its children, which leaves the shadow underneath the
    // menu.
    PopoverWindow::paintShadow(painter, m_content->outline().translated(m_content->pos()));
}


// Each entry pairs a page name with a function, so no widget exists until its page is asked for,
// and each call makes a new one owned by the caller.
WindowGallery::Pages windows()
{
    return {
        {QStringLiteral("controls-buttons"), buttonsGallery},
        {QStringLiteral("controls-view-menus"), viewMenusGallery},
        {QStringLiteral("shortcut-recorder"), [] { return std::make_unique<RecorderSample>(RecorderSample::State::Idle); }},
        {QStringLiteral("shortcut-recorder-recording"),
         [] { return std::make_unique<RecorderSample>(RecorderSample::State::RecordingModifiers); }},
        {QStringLiteral("shortcut-recorder-recording-hotkey"),
         [] { return std::make_unique<RecorderSample>(RecorderSample::State::RecordingHotKey); }},
        {QStringLiteral("alert-window-links"), alertWindowSample},
        // A recording that failed part-way, its beginning kept.
        {QStringLiteral("alert-critical"), [] {
             const RecordErrorText failed = recordFinishErrorText(platform::Error{}, true);
             return alertSheet(AlertSheet::Critical, failed.heading, failed.detail, {text("Button:OK")});
         }},
        {QStringLiteral("alert-informational"), propertiesAlert},
        // Both sound sources chosen, and their devices could not be made.
        {QStringLiteral("alert-audio-devices-not-set-up"), [] {
             return alertSheet(AlertSheet::Warning, text("Record:AudioDevicesNotSetUpHeading"), text("Record:AudioDevicesNotSetUp"),
                               {text("Button:OK")});
         }},
        // The question before recordings are deleted, buttons as the list asks it.
        {QStringLiteral("alert-warning-question"), [] {
             return alertSheet(AlertSheet::Warning, text("Comm:DeleteConfirm"), text("Comm:DeleteFilesNotice"),
                               {text("Button:No"), text("Button:Yes")});
         }},
    };
}

} // namespace app::ControlsGallery
