// The main window's layout, pictures and texts: the toolbar across the top,
// the list of recordings with its buttons and menu, the output-folder row,
// and the language method that sets every text again.

#include "app/MainWindow.h"

#include "app/ImageResources.h"
#include "app/RecordListModel.h"
#include "app/RenameWindow.h"
#include "app/ShellText.h"
#include "app/ZTRightMenuTableView.h"
#include "conversion/ConverterWindowController.h"
#include "recording/RecordManager.h"
#include "region/RegionRecordPanel.h"
#include "schedule/ScheduleWindowController.h"
#include "shared/AppSettings.h"
#include "shared/ToolString.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Between neighbouring toolbar buttons.
constexpr int kToolbarGap = 44;
// The floor for the window's width. changeLanguageText raises the minimum to the toolbar's size
// hint where that is larger: a hint of 700 leaves 760, a hint of 900 gives 900.
constexpr int kMinimumWidth = 760;
constexpr int kMinimumHeight = 440;

// Makes a button without text or object name. The text comes from changeLanguageText, which also
// fixes the width; the caller sets the name, which the style sheet can select by.
QToolButton* makeToolbarButton(const QString& image, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(ImageResources::icon(image));
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// An empty image name gives a button without an icon. The text is left empty here and set by
// changeLanguageText or by the caller.
QPushButton* makeListButton(const QString& image, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    if (!image.isEmpty())
        button->setIcon(ImageResources::icon(image));
    button->setIconSize(QSize(16, 16));
    return button;
}

// The two leading spaces keep the text off the icon beside it. A caller whose button needs no such
// gap trims the result, as the schedule button does.
QString toolbarTitle(const char* key)
{
    return QStringLiteral("  %1").arg(langText(key));
}

// The names after # must match the setObjectName calls in the build methods below. A name changed
// on one side alone raises no error: the rule just stops applying.
const char* kStyleSheet = R"(
QMainWindow { background: #f6f7f9; }
QWidget#Toolbar { background: #ffffff; border-bottom: 1px solid #dde0e5; }
QWidget#Toolbar QToolButton { color: #3b4048; font-weight: 500; padding: 4px 10px; border-radius: 8px; }
QWidget#Toolbar QToolButton#mToolbarButtonUpload { padding: 4px 0px; }
QWidget#Toolbar QToolButton:hover { background: #eef2fd; }
QWidget#Toolbar QToolButton:pressed { background: #dfe7fc; }
QWidget#Toolbar QToolButton:disabled { color: #a3a9b3; }
QTableView { background: #ffffff; border: 1px solid #dde0e5; border-radius: 8px; gridline-color: transparent;
             selection-background-color: #2f6fed; selection-color: #ffffff; alternate-background-color: #fafbfc; }
QHeaderView::section { background: #ffffff; color: #6b7280; border: none; border-bottom: 1px solid #dde0e5;
                       padding: 6px 8px; font-weight: 500; }
QWidget#EmptyList { background: #ffffff; border: 1px solid #dde0e5; border-radius: 8px; }
QLabel#EmptyListTitle { color: #3b4048; font-size: 15px; font-weight: 600; }
QLabel#EmptyListHint { color: #6b7280; }
QLabel#ScheduleLabel { color: #2f6fed; }
QLineEdit#OutputPath { background: #ffffff; border: 1px solid #dde0e5; border-radius: 6px; padding: 4px 6px;
                       color: #3b4048; }
)";

} // namespace

// Builds the widgets with no texts in them; changeLanguageText has to run afterwards to fill them
// in. The order matters too: buildListMenu hands its menu to the table, so buildListArea must have
// made the table first.
void MainWindow::buildWindow()
{
    setWindowIcon(ImageResources::icon(QStringLiteral("macLogo")));
    // Set on the window, the sheet reaches its child widgets as well, including those created
    // further down.
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 14, 16, 14);
    body->setSpacing(10);
    // The stretch of 1 gives the list the spare height, while the output row keeps its own.
    body->addWidget(buildListArea(), 1);
    body->addWidget(buildOutputRow());
    column->addLayout(body, 1);
    setCentralWidget(central);
    buildListMenu();
    buildApplicationMenu();
    // The starting size lies above both minimums, so the next line does not change it. A toolbar
    // with long texts can still widen the window later.
    resize(940, 580);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
}

// Creates the six toolbar buttons and connects them. The returned widget is the buttons' parent,
// which changeLanguageText relies on when it asks the record button's parent for the toolbar's
// width.
QWidget* MainWindow::buildToolbar()
{
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    // Has the plain QWidget paint the background and bottom border that the style sheet gives it.
    toolbar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(12, 8, 12, 8);
    // The language method sizes each button to its text; neighbours keep this gap.
    row->setSpacing(kToolbarGap);
    mToolbarButtonRecord = makeToolbarButton(QStringLiteral("toolbarRecord"), toolbar);
    mToolbarButtonAudioInput = makeToolbarButton(QStringLiteral("toolbarAudioInput"), toolbar);
    mToolbarButtonUpload = makeToolbarButton(QStringLiteral("toolbarUpload"), toolbar);
    mToolbarButtonPreferences = makeToolbarButton(QStringLiteral("toolbarPreferences"), toolbar);
    mToolbarButtonConvert = makeToolbarButton(QStringLiteral("toolbarConvert"), toolbar);
    mToolbarButtonHelp = makeToolbarButton(QStringLiteral("toolbarHelp"), toolbar);
    mToolbarButtonRecord->setObjectName(QStringLiteral("mToolbarButtonRecord"));
    mToolbarButtonAudioInput->setObjectName(QStringLiteral("mToolbarButtonAudioInput"));
    // The style sheet selects this name to take away the upload button's side padding, so it must
    // stay the same in both places.
    mToolbarButtonUpload->setObjectName(QStringLiteral("mToolbarButtonUpload"));
    mToolbarButtonPreferences->setObjectName(QStringLiteral("mToolbarButtonPreferences"));
    mToolbarButtonConvert->setObjectName(QStringLiteral("mToolbarButtonConvert"));
    mToolbarButtonHelp->setObjectName(QStringLiteral("mToolbarButtonHelp"));
    // The order in this list is the order on screen, from left to right. The stretch after it
    // takes the remaining width, so the buttons stay together at the left.
    for (QToolButton* button : {mToolbarButtonRecord, mToolbarButtonAudioInput, mToolbarButtonUpload,
                                mToolbarButtonPreferences, mToolbarButtonConvert, mToolbarButtonHelp})
        row->addWidget(button);
    row->addStretch(1);

    connect(mToolbarButtonRecord, &QToolButton::clicked, this,
            [this] { actionForShowRecordPopoverMenu(mToolbarButtonRecord); });
    connect(mToolbarButtonAudioInput, &QToolButton::clicked, this,
            [this] { actionForShowAudioInputPopoverMenu(mToolbarButtonAudioInput); });
    connect(mToolbarButtonUpload, &QToolButton::clicked, this, [this] { actionForShowUploadMenu(); });
    connect(mToolbarButtonHelp, &QToolButton::clicked, this,
            [this] { actionForShowHelpPopoverMenu(mToolbarButtonHelp); });
    connect(mToolbarButtonPreferences, &QToolButton::clicked, this, [this] { actionForOpenPreferenceWindow(); });
    connect(mToolbarButtonConvert, &QToolButton::clicked, this, [this] { actionForOpenConvertWindow(); });
    return toolbar;
}

// Builds the table and the empty-list view as two pages of one stack, with the row of buttons
// below. The model is created here as well, so methods that use m_listModel, such as
// updateEmptyState, must not run earlier.
QWidget* MainWindow::buildListArea()
{
    auto* area = new QWidget(this);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_listModel = new RecordListModel(this);
    mRecordFileTable = new ZTRightMenuTableView(area);
    mRecordFileTable->setObjectName(QStringLiteral("RecordFileTable"));
    mRecordFileTable->setModel(m_listModel);
    mRecordFileTable->setAlternatingRowColors(true);
    mRecordFileTable->setShowGrid(false);
    mRecordFileTable->setWordWrap(false);
    // A cell's text starts and ends where its header's does: the header's
    // padding less the cell's own margin. ("border: none" lets the style
    // sheet draw the cells, which is what makes it apply their padding.)
    mRecordFileTable->setStyleSheet(QStringLiteral("QTableView::item { padding: 0px 5px; border: none; }"));
    mRecordFileTable->setIconSize(RecordListModel::kThumbnailSize);
    mRecordFileTable->verticalHeader()->hide();
    // Each row is 12 pixels higher than the thumbnail, which leaves room around the picture: a
    // thumbnail 40 high would give a row of 52.
    mRecordFileTable->verticalHeader()->setDefaultSectionSize(RecordListModel::kThumbnailSize.height() + 12);
    QHeaderView* header = mRecordFileTable->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The title takes the width the other columns leave. They start at 96 + 90 + 180 + 200 = 566;
    // in a window 940 wide, less 16 of margin on either side, about 342 remain for the title.
    header->setSectionResizeMode(RecordListModel::TitleColumn, QHeaderView::Stretch);
    header->resizeSection(RecordListModel::SizeColumn, 96);
    header->resizeSection(RecordListModel::DurationColumn, 90);
    header->resizeSection(RecordListModel::CreateDateColumn, 180);
    header->resizeSection(RecordListModel::StatusColumn, 200);
    mRecordFileTable->setDoubleAction([this] { actionForPlay(); });
    // This must come after setModel, which gives the table a new selection model. Setting another
    // model later would leave this connection on the old one, and selection changes would no
    // longer arrive here.
    connect(mRecordFileTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableViewSelectionDidChange(); });

    // What the list shows while it is empty.
    m_emptyListView = new QWidget(area);
    m_emptyListView->setObjectName(QStringLiteral("EmptyList"));
    m_emptyListView->setAttribute(Qt::WA_StyledBackground);
    auto* emptyColumn = new QVBoxLayout(m_emptyListView);
    auto* emptyPicture = new QLabel(m_emptyListView);
    emptyPicture->setPixmap(ImageResources::pixmap(QStringLiteral("emptyRecordings"), QSize(56, 56), 2.0));
    emptyPicture->setAlignment(Qt::AlignCenter);
    m_emptyListLabel = new QLabel(m_emptyListView);
    m_emptyListLabel->setObjectName(QStringLiteral("EmptyListTitle"));
    m_emptyListLabel->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(m_emptyListView);
    // The hint has no member of its own: changeLanguageText finds it by this name to set its text,
    // and the style sheet takes its colour from the same name.
    hint->setObjectName(QStringLiteral("EmptyListHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    // Together with the equal stretch at the end, this centres the picture and texts vertically.
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyPicture);
    emptyColumn->addSpacing(6);
    emptyColumn->addWidget(m_emptyListLabel);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);

    // Created without a parent; addLayout below hands it to the column. The table is added first
    // and so is the page shown until updateEmptyState chooses.
    m_listStack = new QStackedLayout;
    m_listStack->addWidget(mRecordFileTable);
    m_listStack->addWidget(m_emptyListView);
    column->addLayout(m_listStack, 1);

    mBtnPlay = makeListButton(QStringLiteral("listPlay"), area);
    mBtnRename = makeListButton(QStringLiteral("listRename"), area);
    mBtnRemove = makeListButton(QStringLiteral("listRemove"), area);
    mBtnDelete = makeListButton(QStringLiteral("listDelete"), area);
    mBtnUpload = makeListButton(QStringLiteral("toolbarUpload"), area);
    mBtnConvert = makeListButton(QStringLiteral("toolbarConvert"), area);
    mScheduleTaskBtn = makeListButton(QStringLiteral("scheduleTask"), area);
    mScheduleTaskLabel = new QLabel(area);
    mScheduleTaskLabel->setObjectName(QStringLiteral("ScheduleLabel"));
    // Stays hidden until setScheduleTaskTitle shows it with a text.
    mScheduleTaskLabel->hide();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton* button : {mBtnPlay, mBtnRename, mBtnRemove, mBtnDelete})
        buttons->addWidget(button);
    // Sets the four buttons that act on a listed file apart from upload and convert. The stretch
    // further on pushes the schedule label and button to the right edge.
    buttons->addSpacing(14);
    buttons->addWidget(mBtnUpload);
    buttons->addWidget(mBtnConvert);
    buttons->addStretch(1);
    buttons->addWidget(mScheduleTaskLabel);
    buttons->addWidget(mScheduleTaskBtn);
    column->addLayout(buttons);

    connect(mBtnPlay, &QPushButton::clicked, this, [this] { actionForPlay(); });
    connect(mBtnRename, &QPushButton::clicked, this, [this] { actionForRename(); });
    connect(mBtnRemove, &QPushButton::clicked, this, [this] { actionForRemove(); });
    connect(mBtnDelete, &QPushButton::clicked, this, [this] { actionForDelete(); });
    connect(mBtnUpload, &QPushButton::clicked, this, [this] { actionForUpload(); });
    connect(mBtnConvert, &QPushButton::clicked, this, [this] { actionForConvert(); });
    connect(mScheduleTaskBtn, &QPushButton::clicked, this, [this] { actionForOpenScheduleTaskWindow(); });
    // Keeps the visible page in step with the row count. A model reset emits neither rowsInserted
    // nor rowsRemoved, so code that resets the model has to call updateEmptyState itself.
    connect(m_listModel, &QAbstractItemModel::rowsInserted, this, [this] { updateEmptyState(); });
    connect(m_listModel, &QAbstractItemModel::rowsRemoved, this, [this] { updateEmptyState(); });
    return area;
}

// Builds the row with the output folder. The path itself is not filled in here, nor by
// changeLanguageText, which sets just the label and the buttons.
QWidget* MainWindow::buildOutputRow()
{
    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    mLabelOutputPath = new QLabel(rowWidget);
    mTextOutputPath = new QLineEdit(rowWidget);
    mTextOutputPath->setObjectName(QStringLiteral("OutputPath"));
    // The path cannot be typed, so a folder is chosen through the button beside it; the text can
    // still be selected and copied.
    mTextOutputPath->setReadOnly(true);
    mBtnChangeOutputPath = new QPushButton(rowWidget);
    mBtnChangeOutputPath->setObjectName(QStringLiteral("mBtnChangeOutputPath"));
    // Wide enough for the three dots, which are the same in every language, so this width need not
    // follow the text.
    mBtnChangeOutputPath->setFixedWidth(40);
    mBtnOpenOutputFolder = makeListButton(QStringLiteral("openFolder"), rowWidget);
    mBtnOpenOutputFolder->setObjectName(QStringLiteral("mBtnOpenOutputFolder"));
    row->addWidget(mLabelOutputPath);
    row->addWidget(mTextOutputPath, 1);
    row->addWidget(mBtnChangeOutputPath);
    row->addWidget(mBtnOpenOutputFolder);
    connect(mBtnChangeOutputPath, &QPushButton::clicked, this, [this] { actionForChangeOutputFilePath(); });
    connect(mBtnOpenOutputFolder, &QPushButton::clicked, this, [this] { actionForOpenOutputFileFolder(); });
    return rowWidget;
}

// Builds the menu for the table's rows, most of it running the same methods as the buttons below
// the list. It needs the table to exist, since the last line hands the menu over.
void MainWindow::buildListMenu()
{
    mRecordFileTableMenu = new QMenu(this);
    mRecordFileTableMenu->setObjectName(QStringLiteral("RecordFileTableMenu"));
    // Adds an item with an empty text and connects it to a MainWindow method that takes no
    // arguments and returns nothing. The menu owns the item; the returned pointer is kept so that
    // changeLanguageText can name it.
    auto add = [this](const QString& image, void (MainWindow::*action)()) {
        QAction* item = mRecordFileTableMenu->addAction(ImageResources::icon(image), QString());
        // The method pointer is captured by value because the handler runs long after this helper
        // has returned.
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        return item;
    };
    mMenuItemPlay = add(QStringLiteral("listPlay"), &MainWindow::actionForPlay);
    mMenuItemShowInFinder = add(QStringLiteral("openFolder"), &MainWindow::actionForShowInFinder);
    mMenuItemGetInfo = add(QStringLiteral("Info"), &MainWindow::actionForShowInfo);
    mRecordFileTableMenu->addSeparator();
    mMenuItemRename = add(QStringLiteral("listRename"), &MainWindow::actionForRename);
    mMenuItemRemove = add(QStringLiteral("listRemove"), &MainWindow::actionForRemove);
    mMenuItemDelete = add(QStringLiteral("listDelete"), &MainWindow::actionForDelete);
    mRecordFileTableMenu->addSeparator();
    mMenuItemConvert = add(QStringLiteral("toolbarConvert"), &MainWindow::actionForConvert);
    mMenuItemUpload = add(QStringLiteral("toolbarUpload"), &MainWindow::actionForUpload);
    // Edit and burn have no picture. changeLanguageText decides whether either is visible,
    // depending on the channel and on the page address in the language file.
    mMenuItemEdit = add(QString(), &MainWindow::actionForEdit);
    mMenuItemBurnToDVD = add(QString(), &MainWindow::actionForBurnToDVD);
    mRecordFileTable->setRecordMenu(mRecordFileTableMenu);
}

// Safe to repeat at will, as it derives the page from the current row count and keeps no state of
// its own.
void MainWindow::updateEmptyState()
{
    m_listStack->setCurrentWidget(m_listModel->rowCount() == 0 ? m_emptyListView : mRecordFileTable);
}

// Moves the window left by half of what it gained: at x = 300, growing from 760 to 900 puts it at
// 300 - 140 / 2 = 230. It must be called after the resize, with the earlier width.
void MainWindow::keepCentredAfterWidening(int widthBefore)
{
    int x = pos().x() - (width() - widthBefore) / 2;
    // Not past the display's edges.
    if (const QScreen* display = screen()) {
        // The available area leaves out space the desktop reserves, such as a task bar.
        const QRect area = display->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1: on an area from 0 to 1919, a frame
        // 900 wide may start at 1020 at most. The inner max keeps the upper bound from falling
        // below the lower one, which std::clamp does not allow; a window wider than the display
        // therefore starts at its left edge.
        x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - frameGeometry().width()));
    }
    // pos() and move() both count from the window frame, so the height on screen stays the same.
    move(x, pos().y());
}

// Sets the texts for the current language and may run again after each change. The widgets of
// buildWindow are used without a check, so that method must have run; the separate windows at the
// end are checked, as they may not exist.
void MainWindow::changeLanguageText()
{
    setWindowTitle(AppSettings::AppName());
    mToolbarButtonRecord->setText(toolbarTitle("Comm:Record"));
    mToolbarButtonAudioInput->setText(toolbarTitle("Options:RecordingAudioInput"));
    mToolbarButtonUpload->setText(toolbarTitle("Upload:ButtonTitle"));
    mToolbarButtonPreferences->setText(toolbarTitle("Comm:Options"));
    mToolbarButtonConvert->setText(toolbarTitle("Button:Convert"));
    mToolbarButtonHelp->setText(toolbarTitle("Comm:Help"));
    // Each button fits its new text; the style keeps 10 points on either
    // side of all but the upload button, and the row 44 points between them.
    for (QToolButton* button : {mToolbarButtonRecord, mToolbarButtonAudioInput, mToolbarButtonUpload,
                                mToolbarButtonPreferences, mToolbarButtonConvert, mToolbarButtonHelp})
        button->setFixedWidth(button->sizeHint().width());
    // Never narrower than the toolbar: a language with longer texts widens
    // the window, by as much on either side, so that it stays where it was.
    const int widthBefore = width();
    // Read after the buttons have their new widths, as the toolbar's hint is made up of them.
    // Raising the minimum widens a narrower window at once: with a hint of 980, a window of 940
    // becomes 980. Lowering it leaves the window as it is, so a changed width below means it grew.
    setMinimumWidth(std::max(kMinimumWidth, mToolbarButtonRecord->parentWidget()->sizeHint().width()));
    // A window not yet shown has no place on screen to keep, so it is not moved.
    if (isVisible() && width() != widthBefore)
        keepCentredAfterWidening(widthBefore);
    changeApplicationMenuText();

    mLabelOutputPath->setText(langText("Comm:OuputFolder") + QLatin1Char(':'));
    mBtnChangeOutputPath->setText(QStringLiteral("..."));
    mBtnOpenOutputFolder->setText(langText("Button:OpenFolder"));

    // From here on, a button and the menu item for the same action get the same key, so that their
    // wording agrees; a change to one belongs in both.
    mBtnPlay->setText(langText("Button:Play"));
    mMenuItemPlay->setText(langText("Button:Play"));
    mBtnRename->setText(langText("Button:Rename"));
    mMenuItemRename->setText(langText("Button:Rename"));
    mBtnRemove->setText(langText("Button:Remove"));
    mMenuItemRemove->setText(langText("Button:Remove"));
    mBtnDelete->setText(langText("Button:Delete"));
    mMenuItemDelete->setText(langText("Button:Delete"));
    mBtnUpload->setText(langText("Upload:ButtonTitle"));
    mMenuItemUpload->setText(langText("Upload:ButtonTitle"));
    mBtnConvert->setText(langText("Button:Convert"));
    mMenuItemConvert->setText(langText("Button:Convert"));
    mMenuItemShowInFinder->setText(langText("Button:ShowInFinder"));
    mMenuItemGetInfo->setText(langText("Button:GetInfo"));
    mMenuItemBurnToDVD->setText(langText("Button:BurnToDVD"));
    mMenuItemEdit->setText(langText("Button:Edit"));
    // Editions sold through some channels have no editing or burning pages,
    // and a page whose address the language file leaves empty is not offered.
    const bool volumeChannel = ToolString::isSuperString(AppSettings::getChannelProviderID(), QStringLiteral("vol-"));
    // Trimming makes an address of nothing but spaces count as empty. Visibility is set both ways,
    // so an item hidden in one language returns in another that has an address.
    mMenuItemEdit->setVisible(!volumeChannel && !langText("URL:Edit").trimmed().isEmpty());
    mMenuItemBurnToDVD->setVisible(!volumeChannel && !langText("URL:BurnToDVD").trimmed().isEmpty());
    m_listModel->reload();
    // Trimming takes off the two spaces toolbarTitle puts in front, which are meant for the
    // toolbar.
    mScheduleTaskBtn->setText(toolbarTitle("Schedule:CreateScheduleTask").trimmed());

    m_emptyListLabel->setText(langText("Comm:NoRecordings"));
    if (auto* hint = m_emptyListView->findChild<QLabel*>(QStringLiteral("EmptyListHint")))
        hint->setText(langText("Comm:NoRecordingsHint"));

    // These windows are updated if they exist at this moment. The schedule window, for one, is
    // made when it is first opened, so its pointer can still be null here.
    if (mRenameWindow)
        mRenameWindow->changeLanguageText();
    if (mPreferencesWindow)
        mPreferencesWindow->changeLanguageText();
    if (mCameraWindow)
        mCameraWindow->changeLanguageText();
    if (mRegionRecordPanel)
        mRegionRecordPanel->changeLanguageText();
    if (mStatusBar)
        mStatusBar->changeLanguageText();
    if (mConverterWindow)
        mConverterWindow->changeLanguageText();
    // This method is spelled with a capital C, unlike those of the windows above.
    if (mScheduleWindow)
        mScheduleWindow->ChangeLanguageText();
}
