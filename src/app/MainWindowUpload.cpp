// The upload commands of the main window: the Upload command that repeats
// the last kind, the toolbar's upload menu, the video-site upload with its
// information sheet, the FTP upload, the settings sheet, and the failure
// alerts of the list's entries, one at a time.

#include "app/MainWindow.h"

#include "app/RecordListModel.h"
#include "app/ShellAlerts.h"
#include "app/ShellText.h"
#include "platform/DispatchQueue.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/controls/AlertSheet.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/ZTPopover.h"
#include "shared/controls/ZTViewMenu.h"
#include "sharing/CommUpload.h"
#include "sharing/SharingAtQuit.h"
#include "sharing/UploadVideoMeta.h"
#include "sharing/VideoSiteSettings.h"
#include "sharing/ZTFTPUploadEntity.h"
#include "sharing/ZTUploadVideoInfoWindowController.h"
#include "sharing/ZTVideoUploadSettingController.h"

#include <QFileInfo>
#include <QPointer>
#include <QToolButton>
#include <algorithm>
#include <deque>

namespace {

// The alerts of uploads (failures, refusals, missing files), shown one
// after the other on the window that owns the queue.
class UploadAlertQueue : public QObject {
public:
    explicit UploadAlertQueue(MainWindow* window) : QObject(window), m_window(window)
    {
        setObjectName(QString::fromLatin1(kName));
    }

    // The window's queue (made with the window).
    static UploadAlertQueue* of(MainWindow* window)
    {
        return static_cast<UploadAlertQueue*>(
            window->findChild<QObject*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly));
    }

    void add(const QString& message, const QString& informativeText,
             ShellAlerts::Style style = ShellAlerts::Style::Warning)
    {
        m_pending.push_back({message, informativeText, style});
        showNext();
    }

    // From now on alerts stand alone (at quit the window has gone from the screen).
    void showOnTheirOwn() { m_onTheirOwn = true; }

    // `idle` once no alert shows or waits (at once when none does).
    void whenIdle(std::function<void()> idle)
    {
        m_whenIdle.push_back(std::move(idle));
        tellIdle();
    }

private:
    void showNext()
    {
        if (m_showing || m_pending.empty()) {
            tellIdle();
            return;
        }
        const Alert next = m_pending.front();
        m_pending.pop_front();
        m_showing = true;
        QPointer<UploadAlertQueue> self(this);
        ShellAlerts::ask(m_onTheirOwn ? nullptr : m_window, next.message, next.informativeText, {langText("Button:OK")}, next.style,
                         [self](int) {
                             if (!self)
                                 return;
                             self->m_showing = false;
                             self->showNext();
                         });
    }

    void tellIdle()
    {
        if (m_showing || !m_pending.empty())
            return;
        auto waiting = std::move(m_whenIdle);
        m_whenIdle.clear();
        for (auto& idle : waiting)
            idle();
    }

    static constexpr const char* kName = "UploadAlertQueue";
    struct Alert {
        QString message;
        QString informativeText;
        ShellAlerts::Style style;
    };
    MainWindow* m_window;
    std::deque<Alert> m_pending;
    bool m_showing = false;
    bool m_onTheirOwn = false;
    std::vector<std::function<void()>> m_whenIdle;
};

// A list entry whose file is not finished yet: still recorded, or written
// or merged after the recording (a conversion works on a finished file).
bool isBeingWritten(const RecordedVideoInfo& entry)
{
    return entry.isRecording() || (entry.isProcessing() && !entry.isUploading()
                                   && entry.convertStatus() == ConvertStatus::None);
}

} // namespace

void MainWindow::installUploadAlerts()
{
    QPointer<UploadAlertQueue> queue(new UploadAlertQueue(this));
    RecordedVideoInfo::setUploadAlertPresenter([queue](const QString& message, const QString& informativeText) {
        platform::MainQueue::async([queue, message, informativeText] {
            if (queue)
                queue->add(message, informativeText);
        });
    });
}

ZTUploadVideoInfoWindowController* MainWindow::uploadVideoInfoWindow() const
{
    return uploadVieoInfoController;
}

ZTVideoUploadSettingController* MainWindow::uploadSettingWindow() const
{
    return uploadSettingController;
}

void MainWindow::recordVideoInfoProgressChanged()
{
    QPointer<MainWindow> self(this);
    platform::MainQueue::async([self] {
        if (self)
            self->reloadTable();
    });
}

// --- The commands --------------------------------------------------------------------------------

void MainWindow::actionForUpload()
{
    if (AppSettings::getLastUploadType() != 0)
        actionForUploadToFTP();
    else
        actionForUploadToYouTube();
}

ZTViewMenu* MainWindow::uploadToolbarItemMenu()
{
    auto* menu = new ZTViewMenu;
    menu->setObjectName(QStringLiteral("UploadMenu"));
    auto row = [this, menu](const char* key, const char* image, void (MainWindow::*action)()) {
        auto* item = new ZTViewMenuItem(
            langText(key), [this, action](ZTViewMenuItem*) { (this->*action)(); }, this);
        item->setImage(ControlImage::named(QString::fromLatin1(image)));
        menu->addViewMenuItem(item);
    };
    row("Upload:UploadToYoutube", "uploadTypeVideoSite", &MainWindow::actionForUploadToYouTube);
    row("Upload:UploadTpFTP", "uploadTypeFTP", &MainWindow::actionForUploadToFTP);
    row("Upload:UploadSetting", "uploadTypeSettings", &MainWindow::actionForOpenUploadSettings);
    return menu;
}

void MainWindow::actionForShowUploadMenu()
{
    auto* popover = new ZTPopover(this);
    popover->popoverContentView(uploadToolbarItemMenu(), mToolbarButtonUpload, 3);
}

std::vector<std::shared_ptr<RecordedVideoInfo>>
MainWindow::entriesFreeForUpload(const std::vector<std::shared_ptr<RecordedVideoInfo>>& entries)
{
    std::vector<std::shared_ptr<RecordedVideoInfo>> free;
    QStringList uploading;
    QStringList unfinished;
    for (const auto& entry : entries) {
        if (entry->isUploading())
            uploading << entry->getFileName();
        else if (isBeingWritten(*entry))
            unfinished << entry->getFileName();
        else
            free.push_back(entry);
    }
    // A file is sent once at a time; a half-written one not at all.
    if (!uploading.isEmpty()) {
        CommLog::W(QStringLiteral("upload refused, already uploading: %1").arg(uploading.join(QStringLiteral(", "))));
        UploadAlertQueue::of(this)->add(langText("Upload:AlreadyUploading"), uploading.join(QLatin1Char('\n')),
                                        ShellAlerts::Style::Informational);
    }
    if (!unfinished.isEmpty()) {
        CommLog::W(QStringLiteral("upload refused, not finished: %1").arg(unfinished.join(QStringLiteral(", "))));
        UploadAlertQueue::of(this)->add(langText("Upload:RecordingNotFinished"), unfinished.join(QLatin1Char('\n')),
                                        ShellAlerts::Style::Informational);
    }
    return free;
}

// --- The video site --------------------------------------------------------------------------------

void MainWindow::actionForUploadToYouTube()
{
    AppSettings::setLastUploadType(0);
    // Said before the details are asked for, not after.
    if (!VideoSiteSettings::isConfigured()) {
        CommLog::W(QStringLiteral("upload refused: the video site is not set up"));
        ShowUI::showAlertMessage(langText("Upload:VideoSiteNotConfigured"), langText("Upload:VideoSiteUnavailable"),
                                 this, AlertSheet::Warning);
        return;
    }
    const auto entries = entriesFreeForUpload(selectedEntries());
    if (entries.empty())
        return;

    delete uploadVieoInfoController.data();
    uploadVieoInfoController = new ZTUploadVideoInfoWindowController(this);
    uploadVieoInfoController->setLocalFilePath(entries.front()->getFileName());
    uploadVieoInfoController->setSuperModalWindow(this);
    if (AppSettings::getYoutubeShowVideoInfoBeforeUpload()) {
        uploadVieoInfoController->loadWindow();
        // The uploads take the selection of the moment the command ran.
        connect(uploadVieoInfoController, &QDialog::finished, this, [this, entries](int code) {
            if (code != ZTUploadVideoInfoWindowController::kReturnOK)
                return;
            for (const auto& entry : entries)
                _performUploadFileToYoutube(entry);
            recordVideoInfoProgressChanged();
        });
        uploadVieoInfoController->open();
    } else {
        // Never shown: every entry gets the sheet's initial values.
        uploadVieoInfoController->loadWindow();
        for (const auto& entry : entries)
            _performUploadFileToYoutube(entry);
    }
    recordVideoInfoProgressChanged();
}

void MainWindow::_performUploadFileToYoutube(const std::shared_ptr<RecordedVideoInfo>& entry)
{
    if (!uploadVieoInfoController)
        return;
    UploadVideoMeta meta;
    meta.setMetaTitle(uploadVieoInfoController->title());
    meta.setMetaIsPublic(uploadVieoInfoController->permissionState() == 0);
    meta.setMetaYouTubeCategoryID(uploadVieoInfoController->categoryID());
    meta.setMetaDescription(uploadVieoInfoController->description());
    meta.setMetaFileName(entry->getFileName());

    if (!QFileInfo::exists(meta.metaFileName())) {
        CommLog::E(QStringLiteral("Need Upload to Youtube file is not exist . %1").arg(meta.metaFileName()));
        UploadAlertQueue::of(this)->add(langText("Comm:RecordFileNotFound"), fileNotFoundDetail(meta.metaFileName()));
        return;
    }

    // The status words the new upload, not an earlier FTP upload's result.
    const auto earlierEntity = entry->uploadEntity();
    const QString earlierAddress = entry->videoAddress();
    entry->setUploadEntity(nullptr);
    entry->setVideoAddress(QString());
    entry->setIsUploading(true);
    entry->setUploadProgress(0);

    QPointer<MainWindow> self(this);
    const bool started = CommUpload().uploadVideoToYouTubeWithVideoMeta(
        meta,
        [self, entry](double fraction) {
            entry->setUploadProgress(fraction);
            if (self)
                self->recordVideoInfoProgressChanged();
        },
        [self, entry](const QVariant&, const QString& address) {
            entry->setVideoAddress(address);
            entry->setYoutubeUploadState(UploadStatus::Success, QString());
            if (AppSettings::getYoutbubeOpenURLAfterUpload() && !address.isEmpty())
                DesktopOpen::openAddress(address, self);
        },
        [entry](const QVariant&, const platform::Error& error) {
            entry->setYoutubeUploadState(UploadStatus::Failed, error.localizedDescription());
        },
        [entry](const QVariant&, const platform::Error& error) {
            entry->setYoutubeUploadState(UploadStatus::SignInRefused, error.localizedDescription());
        });
    if (!started) {
        // The file is on its way already (refused, nothing reported).
        entry->setUploadEntity(earlierEntity);
        entry->setVideoAddress(earlierAddress);
        entry->endUploading();
    }
}

// --- FTP ---------------------------------------------------------------------------------------------

void MainWindow::actionForUploadToFTP()
{
    AppSettings::setLastUploadType(1);
    // The uploads take the selection as it is now.
    uploadToFTPOnceSetUp(selectedEntries(), true);
}

void MainWindow::uploadToFTPOnceSetUp(const std::vector<std::shared_ptr<RecordedVideoInfo>>& selection,
                                      bool askForDetails)
{
    // The check reads the password from the keyring, off the main thread;
    // the sheet's OK stores its password on that same queue first.
    QPointer<MainWindow> self(this);
    ZTFTPUploadEntity::checkLater([self, selection, askForDetails](bool ok) {
        if (!self)
            return;
        if (ok) {
            self->uploadToFTP(selection);
            return;
        }
        if (!askForDetails)
            return; // asked once: the next upload command asks again
        // The sheet is opened by this upload: its OK saves the details and
        // goes on with it.
        self->_openUploadSettingsWithTabIndex(1);
        if (ZTVideoUploadSettingController* sheet = self->uploadSettingController.data())
            connect(sheet, &QDialog::finished, self, [self, selection](int code) {
                if (self && code == ZTVideoUploadSettingController::kReturnOK)
                    self->uploadToFTPOnceSetUp(selection, false);
            });
    });
}

void MainWindow::uploadToFTP(const std::vector<std::shared_ptr<RecordedVideoInfo>>& selection)
{
    std::vector<std::shared_ptr<RecordedVideoInfo>> listed;
    const auto& entries = m_listModel->entries();
    for (const auto& entry : selection)
        if (std::find(entries.begin(), entries.end(), entry) != entries.end())
            listed.push_back(entry);
    for (const auto& entry : entriesFreeForUpload(listed)) {
        const auto earlierEntity = entry->uploadEntity();
        auto entity = ZTFTPUploadEntity::create();
        entity->setLocalFilePath(entry->getFileName());
        entry->setUploadEntity(entity);
        entry->setVideoAddress(QString());
        entry->setIsUploading(true);
        entry->setUploadProgress(0);
        entity->Authentication([entity, entry, earlierEntity](bool granted, const QVariant&) {
            if (granted && entity->startUpload())
                return;
            // Refused before any transfer: the entry shows what it showed before.
            entry->setUploadEntity(earlierEntity);
            entry->endUploading();
        });
    }
    recordVideoInfoProgressChanged();
}

// --- Settings --------------------------------------------------------------------------------------------

void MainWindow::actionForOpenUploadSettings()
{
    _openUploadSettingsWithTabIndex(0);
}

void MainWindow::_openUploadSettingsWithTabIndex(qint64 tabIndex)
{
    delete uploadSettingController.data();
    uploadSettingController = new ZTVideoUploadSettingController(tabIndex, this);
    uploadSettingController->setSuperModalWindow(this);
    QPointer<MainWindow> self(this);
    uploadSettingController->setKeyringRefusalHandler([self](const QString& message, const QString& detail) {
        if (self)
            if (UploadAlertQueue* alerts = UploadAlertQueue::of(self))
                alerts->add(message, detail);
    });
    uploadSettingController->open();
}

// --- At quit ------------------------------------------------------------------------------------------------

void MainWindow::cancelUploads()
{
    if (m_uploadsCancelled)
        return;
    m_uploadsCancelled = true;
    int running = 0;
    for (const auto& entry : m_listModel->entries()) {
        if (!entry->isUploading())
            continue;
        ++running;
        if (const auto entity = std::dynamic_pointer_cast<ZTUploadEntity>(entry->uploadEntity()))
            entity->cancelUpload();
    }
    CommUpload::cancelAll();
    if (running > 0)
        CommLog::I(QStringLiteral("uploads cancelled with the window: %1").arg(running));
}

void MainWindow::settleUploadsThen(std::function<void()> done)
{
    cancelUploads();
    if (UploadAlertQueue* alerts = UploadAlertQueue::of(this))
        alerts->showOnTheirOwn();
    QPointer<MainWindow> self(this);
    SharingAtQuit::whenSettled([self, done](bool) {
        // An alert of what the keyring did not take is answered before the end.
        UploadAlertQueue* alerts = self ? UploadAlertQueue::of(self) : nullptr;
        if (alerts)
            alerts->whenIdle(done);
        else
            done();
    });
}
