#include "app/WindowGalleryPages.h"

#include "app/ControlsGallery.h"
#include "app/ImageResources.h"
#include "app/MainWindow.h"
#include "app/RecorderStatusBar.h"
#include "recording/RecordManager.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/ZTCommonUtils.h"
#include "shared/controls/ZTViewMenu.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

namespace app::WindowGallery {
namespace {

// The main window the menus are built by (their rows send to it).
MainWindow& menuOwner()
{
    static auto* window = new MainWindow;
    return *window;
}

QToolButton* toolbarButton(const char* image, const QString& title)
{
    auto* button = new QToolButton;
    button->setIcon(ImageResources::icon(QString::fromLatin1(image)));
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setText(title);
    button->setMinimumHeight(40);
    return button;
}

void hover(ZTViewMenuItem* item)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(item, &enter);
}

// The application information of a copy whose three help pages are set.
CommAppInfo sampleHelpPages(CommAppInfo info)
{
    info.urlFAQ = QStringLiteral("https://reelwright.example/tutorial");
    info.urlForum = QStringLiteral("https://reelwright.example/forum");
    info.urlSupport = QStringLiteral("https://reelwright.example/support");
    return info;
}

QWidget* panel(const QString& name)
{
    auto* widget = new QWidget;
    widget->setObjectName(name);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(QStringLiteral("QWidget#%1 { background: #f6f7f9; }").arg(name));
    return widget;
}

// The toolbar's three drop-down menus as they open below their buttons: the
// record menu, the audio-input menu with both sources chosen, and the help
// menu of a copy whose help pages are set.
std::unique_ptr<QWidget> dropDownMenus()
{
    MainWindow& owner = menuOwner();
    const qint64 source = AppSettings::getSelectedAudioDevice();
    AppSettings::setSelectedAudioDevice(3);
    const CommAppInfo own = ZTCommonUtils::appInfo();
    ZTCommonUtils::setAppInfo(sampleHelpPages(own));

    ZTViewMenu* record = owner.recordToolbarButtonMenu();
    hover(record->menuItems().at(1));
    ZTViewMenu* audio = owner.audioInputToolbarButtonMenu();
    ZTViewMenu* help = owner.helpToolbarButtonMenu();

    ZTCommonUtils::setAppInfo(own);
    AppSettings::setSelectedAudioDevice(source);

    std::unique_ptr<QWidget> strip(panel(QStringLiteral("DropDownMenus")));
    auto* row = new QHBoxLayout(strip.get());
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(24);
    using ControlsGallery::PopoverSample;
    row->addWidget(new PopoverSample(record, toolbarButton("toolbarRecord", QStringLiteral("  ") + Lang::LangWithKeys(QStringLiteral("Comm:Record")))), 0, Qt::AlignTop);
    row->addWidget(new PopoverSample(audio, toolbarButton("toolbarAudioInput", QStringLiteral("  ") + Lang::LangWithKeys(QStringLiteral("Options:RecordingAudioInput")))), 0, Qt::AlignTop);
    row->addWidget(new PopoverSample(help, toolbarButton("toolbarHelp", QStringLiteral("  ") + Lang::LangWithKeys(QStringLiteral("Comm:Help")))), 0, Qt::AlignTop);
    strip->resize(strip->sizeHint());
    return strip;
}

// A menu drawn inside a window of the gallery: the same items, one
// highlighted, in the thin frame a popped-up menu has.
QWidget* embeddedMenu(const QList<QAction*>& items, QAction* highlighted)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("MenuFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#MenuFrame { border: 1px solid #c9cdd3; background: #ffffff; }"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* menu = new QMenu;
    menu->setWindowFlags(Qt::Widget);
    // The frame around it is the one drawn; a style may draw none of its own.
    menu->setStyleSheet(QStringLiteral("QMenu { border: none; }"));
    menu->addActions(items);
    menu->setActiveAction(highlighted);
    layout->addWidget(menu);
    return frame;
}

// The menu bar's application and help menus, open side by side.
std::unique_ptr<QWidget> applicationMenus()
{
    MainWindow& owner = menuOwner();
    // As in a copy whose help pages are set; the items keep the visibility
    // this language pass gives them until the next one.
    const CommAppInfo own = ZTCommonUtils::appInfo();
    ZTCommonUtils::setAppInfo(sampleHelpPages(own));
    owner.changeLanguageText();
    ZTCommonUtils::setAppInfo(own);
    std::unique_ptr<QWidget> window(panel(QStringLiteral("ApplicationMenus")));
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    for (QMenu* menu : {owner.applicationMenu(), owner.helpMenu()}) {
        auto* column = new QVBoxLayout;
        auto* title = new QLabel(menu->title());
        title->setStyleSheet(QStringLiteral("font-weight: 600; color: #3b4048;"));
        column->addWidget(title);
        QAction* first = nullptr;
        for (QAction* item : menu->actions())
            if (!first && item->isVisible() && !item->isSeparator())
                first = item;
        column->addWidget(embeddedMenu(menu->actions(), first));
        column->addStretch(1);
        row->addLayout(column);
    }
    window->resize(window->sizeHint());
    return window;
}

// The list's menu, as a right click on a recording opens it.
std::unique_ptr<QWidget> listMenu()
{
    MainWindow& owner = menuOwner();
    owner.changeLanguageText();
    std::unique_ptr<QWidget> window(panel(QStringLiteral("ListMenu")));
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(16, 16, 16, 16);
    const QMenu* menu = owner.findChild<QMenu*>(QStringLiteral("RecordFileTableMenu"));
    if (menu)
        column->addWidget(embeddedMenu(menu->actions(), menu->actions().value(0)));
    window->resize(window->sizeHint());
    return window;
}

// The menu-bar item in a tray (its icon and the tool tip beside it) with its
// menu open, after the recording states given, the last one shown.
std::unique_ptr<QWidget> trayMenu(std::initializer_list<RecordingState> states, double seconds)
{
    // One item for every picture, moved from state to state.
    static auto* bar = new RecorderStatusBar;
    bar->changeLanguageText();
    for (const RecordingState state : states)
        bar->applyRecordingState(state, seconds);
    std::unique_ptr<QWidget> window(panel(QStringLiteral("TrayMenu")));
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(6);

    auto* tray = new QWidget;
    tray->setObjectName(QStringLiteral("Tray"));
    tray->setAttribute(Qt::WA_StyledBackground);
    tray->setStyleSheet(QStringLiteral("QWidget#Tray { background: #2b2f36; border-radius: 6px; }"
                                       "QLabel { color: #f2f3f5; }"));
    auto* trayRow = new QHBoxLayout(tray);
    trayRow->setContentsMargins(10, 4, 10, 4);
    auto* icon = new QLabel;
    icon->setPixmap(ImageResources::pixmap(bar->imageName(), QSize(22, 22), 2.0));
    auto* tip = new QLabel(bar->trayIcon()->toolTip());
    trayRow->addStretch(1);
    trayRow->addWidget(tip);
    trayRow->addWidget(icon);
    column->addWidget(tray);

    QAction* first = nullptr;
    for (QAction* item : bar->menu()->actions())
        if (!first && item->isVisible() && item->isEnabled() && !item->isSeparator())
            first = item;
    column->addWidget(embeddedMenu(bar->menu()->actions(), first), 0, Qt::AlignRight);
    window->resize(window->sizeHint());
    return window;
}

} // namespace

// The main window's drop-down, application and list menus, and the
// menu-bar item's menu while idle, recording, paused and after a merge.
Pages menusPages()
{
    return {
        {QStringLiteral("main-window-drop-down-menus"), [] { return dropDownMenus(); }},
        {QStringLiteral("main-window-application-menus"), [] { return applicationMenus(); }},
        {QStringLiteral("main-window-list-menu"), [] { return listMenu(); }},
        {QStringLiteral("tray-menu"), [] { return trayMenu({RecordingState::Stopped}, 0); }},
        {QStringLiteral("tray-menu-recording"), [] { return trayMenu({RecordingState::Recording}, 83); }},
        {QStringLiteral("tray-menu-paused"), [] { return trayMenu({RecordingState::Paused}, 84); }},
        // After a recording whose microphone track was merged.
        {QStringLiteral("tray-menu-after-merge"),
         [] { return trayMenu({RecordingState::Stopped, RecordingState::Processing, RecordingState::MergeDone}, 0); }},
    };
}

} // namespace app::WindowGallery
