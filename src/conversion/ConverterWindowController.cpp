/*
 * Builds the converter window and keeps its list of media files, output settings and buttons in
 * step. Files come in by drop, dialog or call and meet in Add, which probes them on a background
 * queue and returns to the main queue to create each row. m_videoItems and the list widget hold
 * the same rows in the same order, so code that changes them must then call reloadTable and
 * updateItemsMergeStatus. While a conversion runs, adding, removing and the merge switch are
 * blocked. The chosen format, preset and folders live in the application settings, from which the
 * texts on screen are filled.
 */
#include "conversion/ConverterWindowController.h"

#include "conversion/ConversionImages.h"
#include "conversion/ConversionSheets.h"
#include "conversion/ConversionTexts.h"
#include "conversion/ConvertFormat.h"
#include "conversion/ConvertProfile.h"
#include "conversion/ConverterViews.h"
#include "conversion/LogWindow.h"
#include "conversion/VideoConverter.h"
#include "platform/StandardPaths.h"
#include "platform/SystemLog.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/DisplayFit.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString text(const char* key) { return Lang::LangWithKeys(QLatin1String(key)); }

// What one Add batch has done so far.
struct AddBatch {
    int total = 0;
    int added = 1; // n: the number shown, grows only for files that were added
    bool selectAdded = false;
};

} // namespace

// Qt::Window makes this a window of its own even when it has a parent. buildLayout has to come
// first, because windowDidLoad writes into the widgets it creates.
ConverterWindowController::ConverterWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_run(std::make_shared<RunState>())
    , m_probeQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("converter.probe")))
{
    setObjectName(QStringLiteral("ConverterWindowController"));
    buildLayout();
    windowDidLoad();
}

ConverterWindowController::~ConverterWindowController()
{
    // Only a probe already running is waited for; the queued ones do nothing.
    m_probesCancelled->store(true);
    // The flag has to be set before this, or the queued probes would run in full while the window
    // is going away. Blocks already posted to the main queue find their QPointer empty and return.
    m_probeQueue.reset();
}

// Creates the widgets, then connects them at the end. Most captions are left empty here and filled
// by changeLanguageText, so that a change of language takes the same path as the first display.
void ConverterWindowController::buildLayout()
{
    resize(860, 560);
    setMinimumSize(760, 420);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Toolbar: add, remove, the output format.
    auto* toolbar = new QFrame(this);
    toolbar->setObjectName(QStringLiteral("converterToolbar"));
    // The "#" selector ties the style to this one frame; a bare rule would pass the border on to
    // the child widgets too.
    toolbar->setStyleSheet(QStringLiteral("#converterToolbar { background: #f7f8fa; border-bottom: 1px solid #d9dce1; }"));
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(12, 8, 12, 8);
    m_toolbarAdd = new QToolButton(toolbar);
    m_toolbarAdd->setIcon(ConversionImages::icon(QStringLiteral("converter-add")));
    m_toolbarRemove = new QToolButton(toolbar);
    m_toolbarRemove->setIcon(ConversionImages::icon(QStringLiteral("converter-remove")));
    for (QToolButton* button : {m_toolbarAdd, m_toolbarRemove}) {
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(32, 30);
        tools->addWidget(button);
    }
    tools->addStretch(1);
    m_btnOutputFormat = new QPushButton(toolbar);
    m_btnOutputFormat->setIcon(ConversionImages::icon(QStringLiteral("videoFormat")));
    m_btnOutputFormat->setIconSize(QSize(21, 21));
    m_btnOutputFormat->setMinimumWidth(360);
    m_btnOutputFormat->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(61,61,61); text-align: left; padding: 5px 30px 5px 10px; border: 1px solid #c9ccd1;"
        " border-radius: 4px; background: white; } QPushButton:hover { border-color: #2f6fed; }"));
    auto* arrow = new QLabel(m_btnOutputFormat);
    arrow->setPixmap(ConversionImages::pixmap(QStringLiteral("select-arrow"), QSize(16, 16)));
    // The arrow lies on top of the button, so it must let clicks through. It takes 16 pixels plus
    // the 8 pixel margin, 24 in all, which fits in the 30 pixels of right padding that keep the
    // title clear of it.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* arrowLayout = new QHBoxLayout(m_btnOutputFormat);
    arrowLayout->setContentsMargins(0, 0, 8, 0);
    arrowLayout->addStretch(1);
    arrowLayout->addWidget(arrow);
    tools->addWidget(m_btnOutputFormat);
    root->addWidget(toolbar);

    // The rows, the drop area while there are none, the loading box while files are added.
    auto* middle = new QWidget(this);
    auto* stack = new QStackedLayout(middle);
    // StackAll leaves every page visible, so the loading box can lie over the list. It also means
    // that the layout does not choose a page: reloadTable and setLoadingWindowHidden show and hide
    // them.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_tableView = new DragDropTableView(middle);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list's own selection colour is switched off because each row shows its selected state
    // itself; tableViewSelectionDidChange passes it on.
    m_tableView->setStyleSheet(QStringLiteral("QListWidget { background: rgb(242,242,242); border: none; }"
                                              "QListWidget::item:selected { background: transparent; }"));
    m_tableView->setSpacing(0);
    m_dragdropImageView = new DragDropImageView(middle);
    m_dragdropImageView->setImage(ConversionImages::pixmap(QStringLiteral("converter-drop"), QSize(96, 96)));
    m_loadingBox = new QFrame(middle);
    m_loadingBox->setObjectName(QStringLiteral("loadingBox"));
    m_loadingBox->setStyleSheet(QStringLiteral("#loadingBox { background: rgba(255,255,255,235); border: 1px solid #d9dce1;"
                                               " border-radius: 8px; }"));
    m_loadingBox->setFixedSize(360, 110);
    auto* loading = new QVBoxLayout(m_loadingBox);
    m_lodingTitle = new QLabel(m_loadingBox);
    // File names are shown here; as plain text, a name that looks like markup is not interpreted.
    m_lodingTitle->setTextFormat(Qt::PlainText);
    m_loadingCount = new QLabel(m_loadingBox);
    m_loadingProgressbar = new QProgressBar(m_loadingBox);
    // An empty range makes the bar show a busy animation, as the time a probe takes is not known.
    m_loadingProgressbar->setRange(0, 0);
    m_loadingProgressbar->setTextVisible(false);
    m_loadingProgressbar->setFixedHeight(8);
    loading->addWidget(m_lodingTitle);
    loading->addWidget(m_loadingCount);
    loading->addWidget(m_loadingProgressbar);
    auto* loadingHolder = new QWidget(middle);
    // While shown, the holder covers the whole stack and takes the pointer, so the rows beneath
    // cannot be clicked.
    loadingHolder->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* centre = new QVBoxLayout(loadingHolder);
    centre->addWidget(m_loadingBox, 0, Qt::AlignCenter);
    stack->addWidget(m_tableView);
    stack->addWidget(m_dragdropImageView);
    stack->addWidget(loadingHolder);
    // The member points at the box, but it is the holder around it that must be shown or hidden;
    // setLoadingWindowHidden finds it through this property.
    m_loadingBox->setProperty("holder", QVariant::fromValue<QObject*>(loadingHolder));
    root->addWidget(middle, 1);

    // Output folder, merge switch, Start.
    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("converterBottom"));
    bottom->setStyleSheet(QStringLiteral("#converterBottom { background: #f7f8fa; border-top: 1px solid #d9dce1; }"));
    auto* lower = new QVBoxLayout(bottom);
    lower->setContentsMargins(12, 10, 11, 10);
    // The same row as the main window's output folder: its field, its gaps, its folder button.
    auto* outputRow = new QHBoxLayout;
    outputRow->setSpacing(6);
    m_lblOutput = new QLabel(bottom);
    m_txtOutput = new QLineEdit(bottom);
    m_txtOutput->setObjectName(QStringLiteral("converterOutputPath"));
    m_txtOutput->setStyleSheet(QStringLiteral("#converterOutputPath { background: #ffffff; border: 1px solid #dde0e5;"
                                              " border-radius: 6px; padding: 4px 6px; color: #3b4048; }"));
    // The path is changed through the folder dialog, which also stores it, so the field cannot
    // drift from the setting by typing.
    m_txtOutput->setReadOnly(true);
    m_btnBrowse = new QPushButton(QStringLiteral("…"), bottom);
    m_btnBrowse->setFixedWidth(40);
    m_btnOpenOutputFolder = new QPushButton(bottom);
    m_btnOpenOutputFolder->setIcon(ConversionImages::icon(QStringLiteral("openFolder")));
    m_btnOpenOutputFolder->setIconSize(QSize(16, 16));
    m_btnBurnToDVD = new QPushButton(bottom);
    outputRow->addWidget(m_lblOutput);
    outputRow->addWidget(m_txtOutput, 1);
    outputRow->addWidget(m_btnBrowse);
    outputRow->addWidget(m_btnOpenOutputFolder);
    outputRow->addWidget(m_btnBurnToDVD);
    lower->addLayout(outputRow);
    auto* actionRow = new QHBoxLayout;
    m_lblMerge = new QLabel(bottom);
    actionRow->addWidget(m_lblMerge);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // The chosen half shows the choice: "On" in the active blue, "Off" in a
    // quiet grey, so that the blue never reads as on while it is off.
    const QString segmentLooks[2] = {
        QStringLiteral("QToolButton:checked { background: #2f6fed; color: white; border-color: #2f6fed; }"),
        QStringLiteral("QToolButton:checked { background: #e4e6ea; color: #3b4048; border-color: #c9ccd1; }")};
    // Index 0 is the "On" half and index 1 the "Off" half; changeLanguageText and
    // onChangeMergeStatus rely on this order. Both halves call the same toggle, so a click on
    // either one flips the state.
    for (int i = 0; i < 2; ++i) {
        m_btnMerge[i] = new QToolButton(bottom);
        m_btnMerge[i]->setCheckable(true);
        m_btnMerge[i]->setFixedSize(46, 26);
        m_btnMerge[i]->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #c9ccd1; background: white; }")
                                     + segmentLooks[i]);
        segments->addWidget(m_btnMerge[i]);
        connect(m_btnMerge[i], &QToolButton::clicked, this, [this] { onChangeMergeStatus(); });
    }
    // The switch starts on "Off". The other half stays blank, since only the chosen half carries a
    // caption.
    m_btnMerge[1]->setText(Lang::LangWithKeys(QStringLiteral("Comm:OFF")));
    m_btnMerge[1]->setChecked(true);
    actionRow->addLayout(segments);
    actionRow->addStretch(1);
    m_btnStart = new QPushButton(bottom);
    m_btnStart->setIcon(ConversionImages::icon(QStringLiteral("Convert")));
    m_btnStart->setIconSize(QSize(20, 20));
    m_btnStart->setMinimumSize(120, 34);
    m_btnStart->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2f6fed; color: white; border: none; border-radius: 5px; font-weight: bold;"
        " padding: 4px 16px; } QPushButton:disabled { background: #a9bff0; }"));
    actionRow->addWidget(m_btnStart);
    lower->addLayout(actionRow);
    root->addWidget(bottom);

    m_tableView->onFiles = [this](const QStringList& paths) { acceptFilenameDrag(paths); };
    m_dragdropImageView->onFiles = [this](const QStringList& paths) { acceptFilenameDrag(paths); };
    m_dragdropImageView->onDoubleClick = [this] { onAdd(); };
    connect(m_tableView, &QListWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
    connect(m_toolbarAdd, &QToolButton::clicked, this, [this] { onAdd(); });
    connect(m_toolbarRemove, &QToolButton::clicked, this, [this] { onRemove(); });
    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { onBrowseOutputFolder(); });
    connect(m_btnOpenOutputFolder, &QPushButton::clicked, this, [this] { onOpenOutputFolder(); });
    connect(m_btnBurnToDVD, &QPushButton::clicked, this, [this] { onBurnToDVD(); });
    connect(m_btnOutputFormat, &QPushButton::clicked, this, [this] { onChangeOutputFormat(); });
    connect(m_btnStart, &QPushButton::clicked, this, [this] { onStart(); });
}

void ConverterWindowController::windowDidLoad()
{
    changeLanguageText();
    setLoadingWindowHidden(true);
    m_txtOutput->setText(AppSettings::convertOutputPath());
    m_btnBurnToDVD->setVisible(!ToolString::isSuperString(AppSettings::getChannelProviderID(), QStringLiteral("vol-")));
    // With StackAll both pages would show at the start, so the list is hidden until it has a row.
    m_tableView->setVisible(false);
    m_dragdropImageView->setVisible(true);
}

// Can be called again at any time: it derives each text from the current state and changes no
// state of the merge switch or the rows' order. Rows are told separately because they write their
// own texts.
void ConverterWindowController::changeLanguageText(void*)
{
    setWindowTitle(AppSettings::AppName());
    m_lblOutput->setText(text("Comm:OuputFolder") + QLatin1Char(':'));
    m_btnOpenOutputFolder->setText(text("Button:OpenFolder"));
    m_btnBurnToDVD->setText(text("Button:BurnToDVD"));
    m_lblMerge->setText(text("Convert:Merge") + QLatin1Char(':'));
    m_toolbarAdd->setToolTip(text("Button:Add"));
    m_toolbarRemove->setToolTip(text("Button:Remove"));
    m_dragdropImageView->setText(text("Convert:DropFiles"));
    // Index of the chosen half. Only that one is rewritten; the other is blank and must stay so.
    const int on = m_merge ? 0 : 1;
    m_btnMerge[on]->setText(m_merge ? text("Comm:ON") : text("Comm:OFF"));
    updateButtonsStatus();
    for (VideoItem* row : m_videoItems)
        row->ChangeLanguageText();
    // The format button's title is written in the language too.
    updateDisplayFormatInformation();
}

// Video presets read "format - preset (video codec, audio codec)". Audio presets show their
// quality and, unless the channel setting is empty or "Auto" in any case, the channels after it.
// The texts go in through one multi-argument arg call, so a "%1" inside a name is not replaced
// again.
QString ConverterWindowController::formatButtonTitle(const QString& formatName, const profilePreset& preset)
{
    const QString lead = ConversionTexts::formatTitle(formatName) + QStringLiteral(" - ")
                         + ConversionTexts::presetTitle(preset.name);
    if (!preset.isAudio)
        return QStringLiteral("%1 (%2, %3)").arg(lead, preset.videoCodec, preset.audioCodec);
    const QString quality = ConversionTexts::audioQuality(preset);
    const QString channels =
        preset.audioChannel.compare(QLatin1String("Auto"), Qt::CaseInsensitive) == 0 ? QString() : preset.audioChannel;
    if (channels.isEmpty())
        return QStringLiteral("%1 (%2)").arg(lead, quality);
    return QStringLiteral("%1 (%2, %3)").arg(lead, quality, channels);
}

// Takes the stored format and preset when there are any. Otherwise it looks in the catalogue for a
// preset whose name contains "Same" (in that case), under the stored format name or "MP4" when
// none is stored.
void ConverterWindowController::updateDisplayFormatInformation()
{
    CommLog::I(QStringLiteral("Converter updateDisplayFormatInformation"));
    QString formatName = AppSettings::convertLastProfileName();
    std::optional<profilePreset> preset;
    if (formatName.isEmpty())
        formatName = QStringLiteral("MP4");
    else
        preset = storedConvertLastPreset();
    CommLog::I(QStringLiteral("Converter lastProfileName => ") + formatName);
    if (!preset) {
        // value_or returns the list by value, and the loop keeps that alive. Dereferencing the
        // temporary optional here instead could leave the loop reading a destroyed list. A
        // catalogue that cannot be loaded becomes an empty list, which leads to the title-only
        // button below.
        for (const ConvertProfile& profile : ConvertProfile::Profiles().value_or(QList<ConvertProfile>())) {
            if (profile.formatName != formatName)
                continue;
            for (const profilePreset& candidate : profile.presets)
                if (candidate.name.contains(QLatin1String("Same"))) {
                    preset = candidate;
                    break;
                }
            // Preset and format name are stored together, so the next call reads back a matching
            // pair. If this profile has no such preset, the search goes on, since another entry
            // may bear the same format name.
            if (preset) {
                storeConvertLastPreset(*preset);
                AppSettings::setConvertLastProfileName(profile.formatName);
                break;
            }
        }
    }
    if (!preset) {
        // No stored preset and none to fall back on: the user picks one.
        m_btnOutputFormat->setText(ConversionTexts::formatTitle(formatName));
        return;
    }
    CommLog::I(QStringLiteral("Converter lastPreset => ") + preset->name);
    m_btnOutputFormat->setIcon(ConversionImages::icon(preset->profileImageName));
    m_btnOutputFormat->setText(formatButtonTitle(formatName, *preset));
}

// During a run the Start button becomes Stop and stays enabled whatever is selected. Otherwise
// Start and Remove both need a selection, so this must be called after each change of selection,
// rows or run state.
void ConverterWindowController::updateButtonsStatus()
{
    const bool running = isConverting();
    m_toolbarAdd->setEnabled(!running);
    if (running) {
        m_toolbarRemove->setEnabled(false);
        m_btnStart->setText(text("Button:Stop"));
        m_btnStart->setEnabled(true);
    } else {
        const bool selected = !m_tableView->selectedItems().isEmpty();
        m_toolbarRemove->setEnabled(selected);
        m_btnStart->setEnabled(selected);
        m_btnStart->setText(text("Button:Start"));
    }
    for (QToolButton* segment : m_btnMerge)
        segment->setEnabled(!running);
}

// Each row is given its index and the total, from which it can tell its place in the join: three
// rows get (0, 3), (1, 3) and (2, 3). Adding or removing one row changes the total for the others,
// so all of them are told again.
void ConverterWindowController::updateItemsMergeStatus()
{
    const int total = static_cast<int>(m_videoItems.size());
    for (int i = 0; i < total; ++i)
        m_videoItems[i]->setMergeOn(m_merge, i, total);
}

void ConverterWindowController::setLoadingWindowHidden(bool hidden)
{
    if (auto* holder = qobject_cast<QWidget*>(m_loadingBox->property("holder").value<QObject*>())) {
        holder->setVisible(!hidden);
        // Showing the holder does not change the stacking order, so it is raised above the list
        // and the drop area.
        if (!hidden)
            holder->raise();
    }
    m_loadingBox->setVisible(!hidden);
}

void ConverterWindowController::tableViewSelectionDidChange()
{
    // The casts are valid because appendRow is the place that puts widgets into the list, and it
    // takes VideoItem only. An item can be without a widget for a moment, as appendRow creates it
    // before attaching the row, hence the test.
    for (int i = 0; i < m_tableView->count(); ++i)
        if (auto* row = static_cast<VideoItem*>(m_tableView->itemWidget(m_tableView->item(i))))
            row->setSelected(m_tableView->item(i)->isSelected());
    updateButtonsStatus();
}

// Shows either the list or the drop area, judged by m_videoItems and not by the list widget, so it
// must be called after that has been changed.
void ConverterWindowController::reloadTable()
{
    const bool empty = m_videoItems.isEmpty();
    m_tableView->setVisible(!empty);
    m_dragdropImageView->setVisible(empty);
    updateButtonsStatus();
}

void ConverterWindowController::appendRow(VideoItem* row)
{
    auto* item = new QListWidgetItem(m_tableView);
    // An item does not take its height from the widget placed on it, so the height must be given
    // here. The width of 0 leaves the row as wide as the list makes it.
    item->setSizeHint(QSize(0, VideoItem::kRowHeight));
    m_tableView->setItemWidget(item, row);
    m_videoItems.append(row);
    row->ChangeLanguageText();
}

void ConverterWindowController::removeRow(VideoItem* row)
{
    for (int i = 0; i < m_tableView->count(); ++i)
        if (m_tableView->itemWidget(m_tableView->item(i)) == row) {
            // takeItem hands the item over to the caller, so it has to be deleted here. The loop
            // must end at once, as the indices behind it have moved.
            delete m_tableView->takeItem(i);
            break;
        }
    m_videoItems.removeOne(row);
    // Deletion waits for the event loop, so a removal started from one of the row's own handlers
    // can still return into that row.
    row->deleteLater();
}

// The new rows are selected, which enables Start without a further click.
void ConverterWindowController::AddFileInfos(const QStringList& paths) { Add(paths, true); }

// Uses the display the given window is on, or the primary one when there is no window. The resize
// comes before the move because the position is worked out from the new size. In a free area of
// 1920 x 1040 at the origin, a 900 x 600 frame goes to (510, 220).
void ConverterWindowController::placeOnDisplayOf(const QWidget* window)
{
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame's size once the window manager has framed the window.
    const QSize extra = isVisible() ? frameGeometry().size() - size() : DisplayFit::kFrameAllowance;
    resize(DisplayFit::fittedSize(size(), minimumSize(), extra, area.size()));
    const QSize frame = size() + extra;
    // When the frame is larger than the free area the offset would be negative; 0 keeps the top
    // left corner, and so the title bar, on the display.
    move(area.x() + std::max(0, (area.width() - frame.width()) / 2),
         area.y() + std::max(0, (area.height() - frame.height()) / 2));
}

// Keeps the paths whose suffix is in the accepted list, so "Clip.MP4" passes as "mp4". Others are
// left out without a message, and when nothing is left the window does not change.
void ConverterWindowController::acceptFilenameDrag(const QStringList& paths)
{
    platform::systemLog(paths.join(QStringLiteral(", ")));
    const QStringList accepted = ConvertProfile::ALL_VIDEO_FILE_FILTER();
    QStringList kept;
    for (const QString& path : paths)
        if (accepted.contains(QFileInfo(path).suffix().toLower()))
            kept << path;
    if (!kept.isEmpty())
        Add(kept);
}

// Queues one job per file and a closing job behind them. A job announces its file on the main
// queue, probes it on the probe queue, then goes back to the main queue to create the row, because
// widgets may be touched on the main thread only. The order of the rows and the end of the loading
// display both rest on the two queues keeping the order in which work was given to them.
void ConverterWindowController::Add(const QStringList& paths, bool selectAdded)
{
    if (paths.isEmpty())
        return;
    if (isConverting()) {
        // The rows stay as the run took them; the files are not lost without a word.
        ConversionSheets::showErrorMessage(this, text("Convert:AddDuringRunHeading"), text("Convert:AddDuringRun"));
        return;
    }
    m_dragdropImageView->setVisible(false);
    setLoadingWindowHidden(false);
    // Batches can overlap, so they are counted. A second drop during the first raises this from 1
    // to 2; the end of the first brings it back to 1 and the loading box stays until the second is
    // done.
    ++m_loadingBatches;
    // Shared by the jobs of this batch. `total` and `selectAdded` are set before any job is
    // queued, and `added` is read and changed in main queue blocks alone, so no lock is needed.
    auto batch = std::make_shared<AddBatch>();
    batch->total = static_cast<int>(paths.size());
    batch->selectAdded = selectAdded;
    // To be tested in main queue blocks only, as the window is destroyed on that thread. The jobs
    // on the probe queue use the shared flag instead, of which they hold their own reference.
    QPointer<ConverterWindowController> self(this);
    const std::shared_ptr<std::atomic<bool>> cancelled = m_probesCancelled;
    for (const QString& path : paths) {
        m_probeQueue->async([self, batch, path, cancelled] {
            if (cancelled->load())
                return;
            platform::MainQueue::async([self, batch, path] {
                if (!self)
                    return;
                self->m_lodingTitle->setText(QFileInfo(path).fileName());
                self->m_loadingCount->setText(ConversionTexts::loadingCount(batch->added, batch->total));
            });
            // Probing waits for ffmpeg: it runs here, not on the main thread.
            const auto meta = VideoConverter::getVideoMetaInfo(path);
            // The flag is read again because the probe may have taken a while: the destructor
            // waits for a running job, and skipping the thumbnail shortens that wait. Without meta
            // data the thumbnail is left empty.
            const QByteArray thumbnail = meta && !cancelled->load()
                                             ? VideoConverter::getThumbnailImage(meta->fileName, meta->seconds)
                                             : QByteArray();
            platform::MainQueue::async([self, batch, path, meta, thumbnail] {
                if (!self)
                    return;
                auto* row = new VideoItem;
                row->InitTableRowView(meta, thumbnail, std::max(0, static_cast<int>(self->m_videoItems.size()) - 1), self);
                // The row has no parent yet. Either appendRow gives it to the list, or it is
                // deleted in the other branch; there is no third way out.
                if (row->getMetaInfo() && row->getMetaInfo()->isValid) {
                    self->appendRow(row);
                    if (batch->selectAdded)
                        self->m_tableView->item(self->m_tableView->count() - 1)->setSelected(true);
                    self->reloadTable();
                    // Comes after the row was appended, since the merge marks depend on the final
                    // count.
                    self->updateItemsMergeStatus();
                    // With three files of which the second is refused, the number shown while
                    // loading is 1, then 2, then 2 again, out of 3.
                    ++batch->added;
                } else {
                    delete row;
                    ConversionSheets::showErrorMessage(
                        self, text("Convert:FileNotAdded"),
                        ToolString::replaceString(text("Comm:FileIncorrect"), QStringLiteral("[#FileName#]"), path));
                }
            });
        });
    }
    // Stands behind the batch's last probe, so its main queue block comes after the last row. The
    // reloadTable call is what brings the drop area back when every file was refused, because Add
    // has hidden it.
    m_probeQueue->async([self] {
        platform::MainQueue::async([self] {
            if (!self)
                return;
            if (--self->m_loadingBatches == 0)
                self->setLoadingWindowHidden(true);
            self->reloadTable();
        });
    });
}

void ConverterWindowController::onAdd()
{
    // The toolbar button is disabled during a run, but a double click on the drop area comes here
    // without that check.
    if (isConverting())
        return;
    auto* panel = new QFileDialog(this);
    // open() returns at once, so the dialog outlives this method and deletes itself when closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setFileMode(QFileDialog::ExistingFiles);
    // Where files were taken from last, else the videos folder; never the
    // program's working directory.
    const QString last = AppSettings::convertAddFilesFolder();
    const QString videos = platform::StandardPaths::folder(platform::StandardPaths::Folder::Movies);
    // A remembered folder that no longer exists is passed over in favour of the videos folder, and
    // that one in favour of the home folder.
    panel->setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last
                        : QFileInfo(videos).isDir()                 ? videos
                                                                    : QDir::homePath());
    // The extension list names some entries twice, so repeated patterns are dropped. The dialog
    // expects them between brackets with blanks between them, as in "Label (*.3g2 *.3gp)".
    QStringList patterns;
    for (const QString& extension : ConvertProfile::ALL_VIDEO_FILE_FILTER())
        if (!patterns.contains(QStringLiteral("*.") + extension))
            patterns << QStringLiteral("*.") + extension;
    panel->setNameFilter(QStringLiteral("%1 (%2)").arg(text("Convert:MediaFiles"), patterns.join(QLatin1Char(' '))));
    connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        if (!files.isEmpty())
            AppSettings::setConvertAddFilesFolder(QFileInfo(files.first()).absolutePath());
        Add(files);
    });
    panel->open();
}

void ConverterWindowController::Remove()
{
    if (isConverting())
        return;
    // The selected rows are collected first: each removal changes the list's selection, so the two
    // steps must not be mixed.
    QList<VideoItem*> selected;
    for (QListWidgetItem* item : m_tableView->selectedItems())
        selected << static_cast<VideoItem*>(m_tableView->itemWidget(item));
    for (VideoItem* row : selected)
        removeRow(row);
    reloadTable();
    updateItemsMergeStatus();
}

void ConverterWindowController::selRemoveSelectedItem(VideoItem* row)
{
    if (isConverting())
        return; // the list does not change during a run
    // The same steps as in Remove, for a single row and regardless of the selection.
    removeRow(row);
    reloadTable();
    updateItemsMergeStatus();
}

void ConverterWindowController::selDisplaySelectedItemConvertLog(const QString& log)
{
    // One log window at a time: an earlier one is discarded before the new one is created.
    if (mLogWindow)
        mLogWindow->deleteLater();
    mLogWindow = new LogWindow(QStringLiteral("LogWindow"), log, this);
    mLogWindow->setAttribute(Qt::WA_DeleteOnClose);
    mLogWindow->open();
}

// Flips the state whichever half was clicked. The click has already changed the checked state of
// that button, so both are set again from m_merge. Going from off to on blanks half 1, then
// captions and checks half 0.
void ConverterWindowController::onChangeMergeStatus()
{
    m_merge = !m_merge;
    m_btnMerge[m_merge ? 1 : 0]->setText(QString());
    m_btnMerge[m_merge ? 0 : 1]->setText(m_merge ? text("Comm:ON") : text("Comm:OFF"));
    m_btnMerge[0]->setChecked(m_merge);
    m_btnMerge[1]->setChecked(!m_merge);
    updateItemsMergeStatus();
}

void ConverterWindowController::onBrowseOutputFolder()
{
    const QString current = m_txtOutput->text();
    // The folder is created when it is missing, so that the dialog can open in it.
    if (!QFileInfo::exists(current))
        ToolFile::createFolderAtPath(current);
    auto* panel = new QFileDialog(this, QString(), current);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    // Setting and field are written together and so stay equal; cancelling the dialog changes
    // neither.
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        platform::systemLog(folder);
        AppSettings::setConvertOutputPath(folder);
        m_txtOutput->setText(folder);
    });
    panel->open();
}

void ConverterWindowController::onOpenOutputFolder()
{
    // Reads the setting and not the field, which shows the same path.
    DesktopOpen::openFile(AppSettings::convertOutputPath(), this);
}

void ConverterWindowController::onBurnToDVD()
{
    const QString address = text("URL:BurnToDVD");
    // A language without an address for this key makes the button do nothing.
    if (!address.isEmpty())
        DesktopOpen::openAddress(address, this);
}

void ConverterWindowController::onChangeOutputFormat()
{
    auto* sheet = new ConvertFormat(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    DisplayFit::fitOnDisplay(sheet, this);
    // `finished` is sent on acceptance and on cancelling alike, so didEndChangeOutputFormat runs
    // in both cases. The sheet is fitted to the display before it is opened.
    connect(sheet, &QDialog::finished, this, [this] { didEndChangeOutputFormat(); });
    sheet->open();
}

void ConverterWindowController::closeEvent(QCloseEvent* event)
{
    // A run goes on without the window: it is only hidden, and the run
    // keeps it until its end brings it back with the finish alert.
    if (isRunActive()) {
        // Ignoring the event stops Qt from completing the close, which would also delete the
        // window if it were set to delete on close.
        event->ignore();
        hide();
        return;
    }
    QWidget::closeEvent(event);
}
