/*
 * Supplies the gallery's pictures of uploading: the settings sheet in its account and FTP forms,
 * the video details sheet, the main window with uploads in different states, and the upload menu.
 * Each page's function builds a real widget, puts sample values straight into its fields or
 * entries, and returns it to the caller, who owns it. The FTP form also has to run the event loop
 * until the keyring has answered, or that answer could change the notes after they were set.
 */
#include "app/WindowGalleryPages.h"

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/ZTRightMenuTableView.h"

#include "sharing/SecretsQueue.h"
#include "sharing/UploadControls.h"
#include "sharing/ZTUploadVideoInfoWindowController.h"
#include "sharing/ZTVideoUploadSettingController.h"

#include "platform/BundleInfo.h"
#include "shared/controls/ZTPopover.h"
#include "shared/controls/ZTViewMenu.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSvgRenderer>

#include <memory>

namespace app::WindowGallery {
namespace {

// The upload sheets with sample values that are shown only, never saved.

QImage accountPicture()
{
    // The icon is 96 wide with 16 left on each side, filling the 128 square, so cutting the
    // picture to a circle takes the plain ground at the corners and not the icon's middle.
    QImage ground(128, 128, QImage::Format_ARGB32_Premultiplied);
    ground.fill(QColor(0xdb, 0xe6, 0xfb));
    QPainter painter(&ground);
    QSvgRenderer(platform::BundleInfo::pathForResource(QStringLiteral("images/uploadAccount"), QStringLiteral("svg")))
        .render(&painter, QRectF(16, 16, 96, 96));
    return circleImage(ground, ZTVideoUploadSettingController::kAccountPictureSize);
}

// What the keyring answered the FTP tab.
enum class Keyring { Kept, SessionOnly, Unreadable };

// Tab 0 is the account form; any other number gets the FTP fields. The keyring state matters to
// the FTP form alone.
std::unique_ptr<QWidget> makeSettingsSheet(int tab, Keyring keyring = Keyring::Kept)
{
    auto sheet = std::make_unique<ZTVideoUploadSettingController>(tab);
    if (tab == 0) {
        sheet->setYouTubeAccountState(true);
        sheet->emailLabel()->setText(QStringLiteral("ada.maker@example.org"));
        sheet->nameLabel()->setText(QStringLiteral("Ada Maker"));
        sheet->accountPicture()->setPixmap(QPixmap::fromImage(accountPicture()));
    } else {
        sheet->hostField()->setText(QStringLiteral("ftp.example.org"));
        sheet->portField()->setText(QStringLiteral("21"));
        sheet->userNameField()->setText(QStringLiteral("ada"));
        // An unreadable keyring has no password to give, so the field stays empty to match the
        // note shown below it.
        sheet->passwordField()->setText(keyring == Keyring::Unreadable ? QString() : QStringLiteral("sample-password"));
        sheet->remoteFolderField()->setText(QStringLiteral("/recordings"));
        // The sheet asks the keyring on its queue, and a render has none: its
        // answer is awaited (a step queued after it answers after it), then the
        // note shows as the picture wants it.
        auto answered = std::make_shared<bool>(false);
        // The flag is shared with the callback because the wait below may give up first: an answer
        // that comes after this function has returned still writes to memory that exists.
        SecretsQueue::ask<bool>([] { return true; }, [answered](const bool&) { *answered = true; });
        QElapsedTimer waited;
        waited.start();
        // Handling events here lets the queued answers arrive while this function waits. After 5
        // seconds it goes on without them, so a keyring that hangs cannot stop the gallery.
        while (!*answered && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // At most one note shows; with Kept both are hidden.
        sheet->sessionOnlyNote()->setVisible(keyring == Keyring::SessionOnly);
        sheet->unreadableNote()->setVisible(keyring == Keyring::Unreadable);
    }
    return sheet;
}

std::unique_ptr<QWidget> makeVideoInfoSheet()
{
    auto sheet = std::make_unique<ZTUploadVideoInfoWindowController>();
    sheet->setLocalFilePath(QStringLiteral("/home/ada/Videos/Reelwright/Screen Capture 3.mp4"));
    sheet->loadWindow();
    // Categories the sheet already has are left as they are, with their own selection. Only an
    // empty list gets the samples, and index 1 then picks "People & Blogs".
    if (sheet->categoryPopUp()->count() == 0) {
        sheet->categoryPopUp()->addItems({QStringLiteral("Film & Animation"), QStringLiteral("People & Blogs"),
                                          QStringLiteral("Science & Technology")});
        sheet->categoryPopUp()->setCurrentIndex(1);
    }
    sheet->descriptionField()->setPlainText(QStringLiteral("How to set up a scheduled recording in three steps."));
    return sheet;
}

// An FTP upload that went in the clear, to a server without TLS.
class UnencryptedUpload : public RecordedVideoUploadEntity {
public:
    // Together with wentUnencrypted(), this is the whole outcome the list is given for the fourth
    // recording, which has no upload status set on it.
    qint64 result() const override { return 0; }
    bool wentUnencrypted() const override { return true; }
};

// The list while uploads run and after them: one recording going up to the
// video site, one uploaded with its video's address, one whose upload
// failed, one uploaded to an FTP server without encryption.
std::unique_ptr<QWidget> makeUploadingMainWindow()
{
    auto window = std::make_unique<MainWindow>();
    RecordListModel* list = window->recordListModel();
    // The lengths repeat after four recordings, so a fifth gets 4 seconds again. A path that
    // yields no entry still uses up its length, and the rows after it move up by one.
    const qint32 seconds[] = {4, 3, 2, 4};
    int index = 0;
    for (const QString& path : sampleRecordings())
        if (auto entry = RecordedVideoInfo::initWithFileName(path, seconds[index++ % 4]))
            list->append(entry);
    // The states go by row, and each is set only when the list has an entry there, so fewer sample
    // recordings simply show fewer states.
    if (auto uploading = list->entryAt(0)) {
        uploading->setIsUploading(true);
        uploading->setUploadProgress(0.42);
    }
    if (auto uploaded = list->entryAt(1)) {
        uploaded->setVideoAddress(QStringLiteral("https://video.example.org/watch?v=Qm8fT2xLp0c"));
        uploaded->setUploadStatus(UploadStatus::Success);
    }
    if (auto failed = list->entryAt(2))
        failed->setUploadStatus(UploadStatus::Failed);
    if (auto unencrypted = list->entryAt(3))
        unencrypted->setUploadEntity(std::make_shared<UnencryptedUpload>());
    window->recordTable()->selectionModel()->select(list->index(0, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The states above were set on the entries themselves, not through the model, so the reload
    // comes after them for the table to show them.
    list->reload();
    window->changeLanguageText();
    return window;
}

// The toolbar's upload menu as its popover draws it.
class UploadMenuSample : public QWidget {
public:
    UploadMenuSample()
    {
        MainWindow owner;
        ZTViewMenu* menu = owner.uploadToolbarItemMenu();
        // The items ignore the mouse, so a pointer that happens to rest over the sample cannot
        // highlight one and change the picture.
        for (ZTViewMenuItem* item : menu->menuItems())
            item->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The shadow falls outside the content, so this much room is kept on all four sides;
        // without it the widget's edge would cut the shadow off.
        const int margin = PopoverWindow::kShadowMargin;
        m_content = new PopoverWindowContentView(menu, 3, this);
        m_content->move(margin, margin);
        // QRect's right() and bottom() name the last pixel inside, hence the 1. With a margin of
        // 20 and content 200 wide, right() is 219 and the widget becomes 219 + 1 + 20 = 240 wide.
        setFixedSize(m_content->geometry().right() + 1 + margin, m_content->geometry().bottom() + 1 + margin);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The outline is in the content's own coordinates and is moved by its position into this
        // widget's. The content is a child, so it is drawn after this and covers the shadow's
        // middle.
        PopoverWindow::paintShadow(painter, m_content->outline().translated(m_content->pos()));
    }

private:
    PopoverWindowContentView* m_content = nullptr;
};

} // namespace

// The names identify the pages and the functions build them on demand, so listing the pages opens
// no window and asks no keyring. The lambdas also fix the tab and keyring state for the four
// settings pages.
Pages sharingPages()
{
    return {
        {QStringLiteral("upload-settings-video-site"), [] { return makeSettingsSheet(0); }},
        {QStringLiteral("upload-settings-ftp"), [] { return makeSettingsSheet(1); }},
        {QStringLiteral("upload-settings-ftp-no-keyring"), [] { return makeSettingsSheet(1, Keyring::SessionOnly); }},
        {QStringLiteral("upload-settings-ftp-unreadable"), [] { return makeSettingsSheet(1, Keyring::Unreadable); }},
        {QStringLiteral("video-info-sheet"), [] { return makeVideoInfoSheet(); }},
        {QStringLiteral("main-window-uploading"), [] { return makeUploadingMainWindow(); }},
        {QStringLiteral("upload-menu"), [] { return std::make_unique<UploadMenuSample>(); }},
    };
}

} // namespace app::WindowGallery
