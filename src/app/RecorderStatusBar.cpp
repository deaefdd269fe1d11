/*
 * Keeps a tray icon, its menu and the hot keys in step with the recording state. Notifications are
 * passed to the main queue, where applyRecordingState() switches the menu items, icon, blinking
 * and title. Menu clicks and hot keys end in the same action methods, which forward to the
 * delegate. The visibility of the pause item also decides what the shared pause/resume key does
 * and which item displays it, so the items must be switched before that key is shown again. The
 * last applied state is remembered so that a repeated one does not restart the blinking.
 */
#include "app/RecorderStatusBar.h"

#include "app/ImageResources.h"
#include "app/ShellText.h"
#include "platform/DispatchQueue.h"
#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "shared/ToolHotKey.h"
#include "shared/ToolString.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace {

// The widths are only recorded for viewWidth(); nothing here sizes the tray icon with them.
constexpr int kIdleWidth = 30;
constexpr int kRecordingWidth = 90;
// Time between two image changes, so a full blink takes one second.
constexpr int kBlinkIntervalMs = 500;

// Both the resting icon and the alternate image of a blink.
const QString kIdleImage = QStringLiteral("macLogo");

QString itemTitle(const QString& text)
{
    // Two leading spaces set the text off from the item's icon.
    return QStringLiteral("  %1").arg(text);
}

// Each name serves both as the settings key of the hot key's text and as the name of its
// registration.
const QString kHotKeyStartRecord = QStringLiteral("HotKeyStartRecord");
const QString kHotKeyStopRecord = QStringLiteral("HotKeyStopRecord");
const QString kHotKeyPauseOrResumeRecord = QStringLiteral("HotKeyPauseOrResumeRecord");
const QString kHotKeyShowRecordPanel = QStringLiteral("HotKeyShowRecordPanel");

// Dynamic property holding the raw hot key text on the item, so a new title can be set without
// knowing the key.
const char* const kShownHotKeyProperty = "shownHotKey";

// The item's title with the hot key it shows after a tab: QMenu shows the
// text after a tab where a shortcut's name goes, so the menu names the key
// as every other window does ("Ctrl+Shift+F5", in the interface language).
void setItemTitle(QAction* item, const QString& title)
{
    // An item without the property, or with an empty one, gets the bare title.
    const QString hotKey = item->property(kShownHotKeyProperty).toString();
    item->setText(hotKey.isEmpty() ? title
                                   : title + QLatin1Char('\t') + ToolHotKey::displayTextOfShortcut(hotKey));
}

QString itemTitleOf(const QAction* item)
{
    // Takes the part before the first tab: "  Pause" followed by a tab and a key name gives "
    // Pause". Without this, each key change would append another key name.
    return item->text().section(QLatin1Char('\t'), 0, 0);
}

// The hot key as the menu item's key equivalent (shown only; the X grab does the work).
void showKeyEquivalent(QAction* item, const QString& hotKey)
{
    // The text holds modifiers and key together, as in "alt e". They are parsed separately and
    // joined again for the shortcut.
    const Qt::KeyboardModifiers modifiers =
        ToolHotKey::qtModifiersFromModifierFlags(ToolHotKey::getModifiterFlagsValueOfShortcut(hotKey));
    const QKeySequence key = QKeySequence::fromString(ToolHotKey::getKeyValueOfShortcut(hotKey).toUpper());
    // The empty check comes first because key[0] needs at least one key; a text without a readable
    // key clears the shortcut.
    item->setShortcut(key.isEmpty() ? QKeySequence() : QKeySequence(key[0].key() | modifiers));
    // Keeps the shortcut from acting across the application, where it would compete with the
    // system-wide grab.
    item->setShortcutContext(Qt::WidgetShortcut);
    // Must be set before the title, since setItemTitle() reads it.
    item->setProperty(kShownHotKeyProperty, key.isEmpty() ? QString() : hotKey);
    setItemTitle(item, itemTitleOf(item));
}

void hideKeyEquivalent(QAction* item)
{
    item->setShortcut(QKeySequence());
    // Cleared before the title is rebuilt, so the key name disappears from it.
    item->setProperty(kShownHotKeyProperty, QString());
    setItemTitle(item, itemTitleOf(item));
}

} // namespace

// The order matters: the items must exist before texts and keys are set, the tray icon before
// setView(), and everything before the observers and hot keys can reach it.
RecorderStatusBar::RecorderStatusBar()
{
    // Has no parent; the destructor deletes it.
    mStatusBarMenu = new QMenu;
    mStatusBarMenu->setObjectName(QStringLiteral("RecorderStatusBarMenu"));
    // Items are created with empty texts, which are filled in below.
    mMenuItemStart = addItem(QStringLiteral("startRecording"), &RecorderStatusBar::actionForStartRecord);
    mMenuItemPause = addItem(QStringLiteral("pauseRecording"), &RecorderStatusBar::actionForPauseRecord);
    mMenuItemResume = addItem(QStringLiteral("startRecording"), &RecorderStatusBar::actionForResumeRecord);
    mMenuItemStop = addItem(QStringLiteral("stopRecording2"), &RecorderStatusBar::actionForStopRecord);
    mMenuItemRecordPanel = addItem(QStringLiteral("ShowToolbar"), &RecorderStatusBar::actionForShowRecodPanel);
    mStatusBarMenu->addSeparator();
    mMenuItemPreferences = addItem(QStringLiteral("Options"), &RecorderStatusBar::actionForOpenPreferences);
    mMenuItemOpenMainWind = addItem(QStringLiteral("optionsLogo"), &RecorderStatusBar::actionForOpenMainWindow);
    mStatusBarMenu->addSeparator();
    mMenuItemQuit = addItem(QStringLiteral("close"), &RecorderStatusBar::actionForQuit);

    // The idle layout: start is offered, stop is greyed, and the items that need a running
    // recording are hidden.
    mMenuItemPause->setVisible(false);
    mMenuItemResume->setVisible(false);
    mMenuItemRecordPanel->setVisible(false);
    mMenuItemStop->setEnabled(false);
    // Until the hot keys are bound, the show-toolbar item shows the default key.
    showKeyEquivalent(mMenuItemRecordPanel, QStringLiteral("alt e"));

    // The first texts; the main window's language pass sets them again.
    setItemTitle(mMenuItemStart, itemTitle(langText("Button:StartRecording")));
    setItemTitle(mMenuItemPause, itemTitle(langText("Button:Pause")));
    setItemTitle(mMenuItemResume, itemTitle(langText("Button:Resume")));
    setItemTitle(mMenuItemStop, itemTitle(langText("Button:StopRecording")));
    setItemTitle(mMenuItemRecordPanel, itemTitle(langText("Options:RecordingShowToolbar")));
    // Also gives the options, main window and quit items their first texts. The tray icon doesn't
    // exist yet, so the icon refresh is skipped.
    changeLanguageText();

    mStatusBarItem = new QSystemTrayIcon;
    mStatusBarItem->setContextMenu(mStatusBarMenu);
    // A plain click opens the menu as well.
    connect(mStatusBarItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only the plain click is handled here; the context click is served by the context menu
        // set above.
        if (reason == QSystemTrayIcon::Trigger)
            mStatusBarMenu->popup(QCursor::pos());
    });
    m_blinkTimer.setInterval(kBlinkIntervalMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        // Each tick swaps between the idle image and the blink image set by startBlinking().
        m_imageName = m_imageName == kIdleImage ? m_blinkImage : kIdleImage;
        refreshIcon();
    });
    // Gives the icon an image and tool tip before it is shown.
    setView(kIdleWidth, kIdleImage);
    // Shown whether or not a tray runs now: the icon enters a tray that
    // starts later (a panel restarted, or one late at login) and each tray
    // that comes back after one went.
    mStatusBarItem->show();

    // The observers capture this guarded pointer, so a call still queued when the bar is destroyed
    // finds null and does nothing.
    QPointer<RecorderStatusBar> self(this);
    m_observers.emplace_back(QString::fromLatin1(kUpdateRecordingStateNotification),
                             [self](const platform::Notification& notification) {
                                 // Without user info there is no state to apply.
                                 if (notification.userInfo.isEmpty())
                                     return;
                                 // State and duration are read out on the posting thread; only
                                 // these two values travel to the main queue.
                                 const RecordingState state = recordingStateOf(notification.userInfo);
                                 const double duration =
                                     notification.userInfo.value(QString::fromLatin1(kRecordDurationKey)).toDouble();
                                 platform::MainQueue::async([self, state, duration] {
                                     if (self)
                                         self->applyRecordingState(state, duration);
                                 });
                             });
    m_observers.emplace_back(QString::fromLatin1(kHotKeyValueIsChangedNotification),
                             [self](const platform::Notification&) {
                                 platform::MainQueue::async([self] {
                                     if (self)
                                         self->notificationHotKeyValueIsChanged();
                                 });
                             });
    m_observers.emplace_back(QString::fromLatin1(kAppShouldQuitNotification), [self](const platform::Notification&) {
        platform::MainQueue::async([self] {
            if (self)
                self->notificationAppShouldQuit();
        });
    });
    // Binds the stored keys at launch, through the same path as a later change in the settings.
    notificationHotKeyValueIsChanged();
}

RecorderStatusBar::~RecorderStatusBar()
{
    // Observers go first, so no notification is forwarded while the rest is torn down.
    m_observers.clear();
    m_blinkTimer.stop();
    // The icon is deleted before the menu it refers to; setContextMenu() doesn't pass ownership.
    delete mStatusBarItem;
    delete mStatusBarMenu;
}

QAction* RecorderStatusBar::addItem(const QString& image, void (RecorderStatusBar::*action)())
{
    // The text stays empty here because titles depend on the language and are set by the caller.
    QAction* item = mStatusBarMenu->addAction(ImageResources::icon(image), QString());
    // Asks for the icon even where the platform's menus hide icons by default.
    item->setIconVisibleInMenu(true);
    // The member pointer is captured, so one lambda form serves all items.
    connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
    return item;
}

void RecorderStatusBar::changeLanguageText()
{
    // The first five items go through setItemTitle(), which keeps the hot key shown after the tab;
    // a plain setText() would drop it.
    setItemTitle(mMenuItemStart, itemTitle(langText("Button:StartRecording")));
    setItemTitle(mMenuItemPause, itemTitle(langText("Button:Pause")));
    setItemTitle(mMenuItemResume, itemTitle(langText("Button:Resume")));
    setItemTitle(mMenuItemStop, itemTitle(langText("Button:StopRecording")));
    setItemTitle(mMenuItemRecordPanel, itemTitle(langText("Options:HotkeyShowOrHiddenRecToolbar")));
    // These three items have no hot key, so their text is set directly.
    mMenuItemPreferences->setText(itemTitle(langText("Comm:Options")));
    mMenuItemOpenMainWind->setText(
        itemTitle(ToolString::replaceString(langText("Comm:OpenMainWindow"), QStringLiteral("[#AppName#]"),
                                            AppSettings::AppName())));
    mMenuItemQuit->setText(itemTitle(langText("Comm:Exit")));
    // Null only during construction, when this runs before the tray icon is made.
    if (mStatusBarItem)
        refreshIcon();
}

// --- Commands ---------------------------------------------------------------------------

void RecorderStatusBar::actionForStartRecord()
{
    // Without a delegate the command does nothing; this holds for the other commands below as
    // well. The recording state isn't checked here, as a hot key can call this while the menu item
    // is hidden or greyed.
    if (m_delegate)
        m_delegate->statusBarActionForStartRecord(this);
}
void RecorderStatusBar::actionForPauseRecord()
{
    if (m_delegate)
        m_delegate->statusBarActionForPauseRecord(this);
}
void RecorderStatusBar::actionForResumeRecord()
{
    if (m_delegate)
        m_delegate->statusBarActionForResumeRecord(this);
}
void RecorderStatusBar::actionForStopRecord()
{
    if (m_delegate)
        m_delegate->statusBarActionForStopRecord(this);
}
void RecorderStatusBar::actionForShowRecodPanel()
{
    // Reached from both the menu item and its hot key, like start and stop.
    if (m_delegate)
        m_delegate->statusBarActionForShowToolbar(this);
}
void RecorderStatusBar::actionForOpenPreferences()
{
    if (m_delegate)
        m_delegate->statusBarActionForOpenPreferences(this);
}
void RecorderStatusBar::actionForOpenMainWindow()
{
    if (m_delegate)
        m_delegate->statusBarActionForOpenMainWindow(this);
}
void RecorderStatusBar::actionForQuit()
{
    if (m_delegate)
        m_delegate->statusBarActionForExitApp(this);
}

// --- State ------------------------------------------------------------------------------

void RecorderStatusBar::setMenuItem(QAction* item, bool enable)
{
    item->setEnabled(enable);
}

void RecorderStatusBar::setView(int width, const QString& image)
{
    // Resets the whole view: blinking stops and the title is emptied. Callers that want either
    // must set it afterwards.
    m_blinkTimer.stop();
    m_viewWidth = width;
    m_title.clear();
    m_imageName = image;
    refreshIcon();
}

void RecorderStatusBar::startBlinking(const QString& image)
{
    // Shows the blink image at once; the first change to the idle image follows 500 ms later. Call
    // it after setView(), which would stop the timer.
    m_blinkImage = image;
    m_imageName = image;
    m_blinkTimer.start();
    refreshIcon();
}

void RecorderStatusBar::refreshIcon()
{
    mStatusBarItem->setIcon(ImageResources::icon(m_imageName));
    // The tool tip is the application's name alone when idle, or the name followed by the elapsed
    // time or paused text.
    mStatusBarItem->setToolTip(m_title.isEmpty() ? AppSettings::AppName()
                                                 : QStringLiteral("%1 %2").arg(AppSettings::AppName(), m_title));
}

void RecorderStatusBar::applyRecordingState(RecordingState state, double duration)
{
    switch (state) {
    case RecordingState::Recording:
        // Shows and enables are set on each call, so the menu is right whichever state came
        // before.
        mMenuItemStart->setVisible(false);
        mMenuItemPause->setVisible(true);
        mMenuItemResume->setVisible(false);
        mMenuItemRecordPanel->setVisible(true);
        mMenuItemStop->setVisible(true);
        setMenuItem(mMenuItemStop, true);
        setMenuItem(mMenuItemPreferences, false);
        // Only on entering the state. Repeated calls just carry a new duration, and restarting the
        // timer each time could keep the icon from ever blinking.
        if (mLastRecorderState != RecordingState::Recording) {
            setView(kRecordingWidth, QStringLiteral("statusiconRecording"));
            startBlinking(QStringLiteral("statusiconRecording"));
        }
        // Follows setView(), which empties the title.
        m_title = ToolString::stringFromDuration(duration);
        refreshIcon();
        break;
    case RecordingState::Paused:
        // A repeated pause changes nothing, so the whole block is for the first one. Stop and the
        // toolbar item are left as they were.
        if (mLastRecorderState != RecordingState::Paused) {
            mMenuItemPause->setVisible(false);
            mMenuItemResume->setVisible(true);
            QFont helvetica(QStringLiteral("Helvetica"));
            helvetica.setPointSize(14);
            const QString paused = langText("Comm:Paused");
            // The width is the text's advance in this font plus 35: a text 50 wide gives 85.
            setView(QFontMetrics(helvetica).horizontalAdvance(paused) + 30 + 5, QStringLiteral("statusiconPaused"));
            startBlinking(QStringLiteral("statusiconPaused"));
            // Set after setView() for the same reason as the duration above, then shown by a
            // second refresh.
            m_title = paused;
            refreshIcon();
        }
        break;
    // Both states end in the idle look, with start available again.
    case RecordingState::Stopped:
    case RecordingState::MergeDone:
        mMenuItemResume->setVisible(false);
        mMenuItemStart->setVisible(true);
        setMenuItem(mMenuItemStart, true);
        mMenuItemPause->setVisible(false);
        mMenuItemRecordPanel->setVisible(false);
        setMenuItem(mMenuItemPreferences, true);
        // Greyed, in its place, as at launch: the rows never move.
        mMenuItemStop->setVisible(true);
        setMenuItem(mMenuItemStop, false);
        setView(kIdleWidth, kIdleImage);
        break;
    // Start stays in view but greyed, so no new recording can be chosen from the menu until
    // Stopped or MergeDone arrives.
    case RecordingState::Processing:
        mMenuItemStart->setVisible(true);
        setMenuItem(mMenuItemStart, false);
        setMenuItem(mMenuItemPreferences, true);
        mMenuItemStop->setVisible(true);
        setMenuItem(mMenuItemStop, false);
        mMenuItemResume->setVisible(false);
        mMenuItemPause->setVisible(false);
        mMenuItemRecordPanel->setVisible(false);
        setView(kIdleWidth, kIdleImage);
        break;
    // Other states leave the menu and icon alone but are still remembered below, so a Recording
    // after one counts as newly entered.
    default:
        break;
    }
    // Comes after the switch because it reads whether the pause item is visible.
    rebindPauseOrResumeHotKey();
    // Stored last, since the cases above compare against the previous state.
    mLastRecorderState = state;
}

// --- Hot keys ----------------------------------------------------------------------------

void RecorderStatusBar::notificationHotKeyValueIsChanged()
{
    // Ties a settings key to the item that displays it and the method it runs. The reference is
    // valid because the names are constants of this file.
    struct Binding {
        const QString& key;
        QAction* item;
        void (RecorderStatusBar::*action)();
    };
    const Binding bindings[] = {
        {kHotKeyStartRecord, mMenuItemStart, &RecorderStatusBar::actionForStartRecord},
        {kHotKeyStopRecord, mMenuItemStop, &RecorderStatusBar::actionForStopRecord},
        {kHotKeyShowRecordPanel, mMenuItemRecordPanel, &RecorderStatusBar::actionForShowRecodPanel},
    };
    for (const Binding& binding : bindings) {
        // The old grab is released before the setting is read, so a hot key that was cleared
        // doesn't stay active.
        ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(binding.key);
        const QString text = AppSettings::getHotKeyValueFromUserDefaultsKey(binding.key);
        if (text.isEmpty())
            continue;
        showKeyEquivalent(binding.item, text);
        // Copied to a local so that the lambda holds the method pointer itself and not the loop's
        // binding, which is gone when the key is pressed.
        auto action = binding.action;
        ToolHotKey::registerHotKeyMonoitorWithName(
            text, binding.key, [this, action](const QString&) { (this->*action)(); }, this);
    }
    // One grab for pause and resume: the press does whichever the menu offers
    // at that moment, so no press falls into a gap between two grabs.
    ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kHotKeyPauseOrResumeRecord);
    const QString pauseOrResume = AppSettings::getHotKeyValueFromUserDefaultsKey(kHotKeyPauseOrResumeRecord);
    if (!pauseOrResume.isEmpty())
        ToolHotKey::registerHotKeyMonoitorWithName(
            pauseOrResume, kHotKeyPauseOrResumeRecord,
            [this](const QString&) {
                // Decided at the press, not at registration. With neither item visible the press
                // goes to resume, and the delegate settles what that means.
                if (mMenuItemPause->isVisible())
                    actionForPauseRecord();
                else
                    actionForResumeRecord();
            },
            this);
    // The registration above doesn't touch the menu; this call displays the key on the right item.
    rebindPauseOrResumeHotKey();
}

void RecorderStatusBar::rebindPauseOrResumeHotKey()
{
    const QString text = AppSettings::getHotKeyValueFromUserDefaultsKey(kHotKeyPauseOrResumeRecord);
    if (text.isEmpty())
        return;
    // Resume is taken whenever pause is hidden, which includes the idle state where both are
    // hidden.
    QAction* offered = mMenuItemPause->isVisible() ? mMenuItemPause : mMenuItemResume;
    QAction* other = offered == mMenuItemPause ? mMenuItemResume : mMenuItemPause;
    // The key is shown on one item and removed from the other, so the two never carry the same
    // shortcut after this.
    showKeyEquivalent(offered, text);
    hideKeyEquivalent(other);
}

void RecorderStatusBar::notificationAppShouldQuit()
{
    // Stopped first, so no later tick sets an image on the hidden icon. The icon object itself
    // lives on until the destructor.
    m_blinkTimer.stop();
    mStatusBarItem->hide();
}
