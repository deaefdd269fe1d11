// The list of recordings: loading and storing it, and the commands on the
// selected entries (play, show in the file manager, rename, delete, remove,
// information, convert) and on the output folder; the upload commands are in
// MainWindowUpload.cpp.

#include "app/MainWindow.h"

#include "app/RecordListModel.h"
#include "app/RenameWindow.h"
#include "app/ShellAlerts.h"
#include "app/ShellSeams.h"
#include "app/ShellText.h"
#include "app/ZTRightMenuTableView.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/VideoMetaInfo.h"
#include "platform/Archive.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/ToolFile.h"
#include "shared/ToolString.h"
#include "shared/UserDefaultHelpers.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/WindowFront.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

// Used here only to look at the raw stored value; loading and saving go through AppSettings.
const QString kRecordedFilesListKey = QStringLiteral("RecordedFilesList");

// The stored list is there but cannot be read (damaged, or of a newer version).
bool storedListIsUnreadable()
{
    const auto defaults = platform::UserDefaults::standard();
    // Nothing stored yet is not damage, so no error is logged for it.
    if (!defaults || !defaults->contains(kRecordedFilesListKey))
        return false;
    const QByteArray data = ZTUserDefaultGetDataValue(kRecordedFilesListKey);
    const auto root = platform::Archive::unarchive(data);
    // Data that decodes to something other than a list counts as unreadable too.
    return !root || root->typeId() != QMetaType::QVariantList;
}

// The file is still worked on at its path: recorded, written or merged
// after the recording, waiting for or under its conversion, uploaded, or
// recovered at launch (which lists it as processing).
bool isWorkedOn(const RecordedVideoInfo& entry)
{
    // Only renaming asks this. Delete and remove use a narrower test, as they stop a running
    // conversion and take the entry out of the queue themselves.
    return entry.isRecording() || entry.isProcessing() || entry.isUploading()
           || entry.convertStatus() == ConvertStatus::Waiting || entry.convertStatus() == ConvertStatus::Converting;
}

} // namespace

// --- Loading and storing ------------------------------------------------------------------------

void MainWindow::initRecordedList()
{
    // The check only logs; loading goes on either way.
    if (storedListIsUnreadable())
        CommLog::E(QStringLiteral("The stored list of recordings cannot be read; the list starts empty."));
    int dropped = 0;
    // Entries are appended, which keeps the stored order; new recordings go in at the top instead.
    for (const QVariant& stored : AppSettings::getRecordedFilesList()) {
        const auto entry = RecordedVideoInfo::initWithCoder(stored.toMap());
        // An unreadable entry is skipped without ending the loop and is not counted in dropped.
        // With five stored, one unreadable and one whose file is gone, an empty model ends with
        // three rows and the log says 3 listed, 1 left out.
        if (!entry) {
            CommLog::E(QStringLiteral("A stored list entry cannot be read; it is left out."));
            continue;
        }
        // A recording deleted outside the program leaves the list quietly.
        if (ToolFile::isFileExistsAtPath(entry->getFileName()))
            m_listModel->append(entry);
        else
            ++dropped;
    }
    CommLog::I(QStringLiteral("%1 recordings listed; %2 whose files are gone were left out")
                   .arg(m_listModel->rowCount())
                   .arg(dropped));
    updateEmptyState();
}

// Stores the model as it stands, replacing the whole stored list. Change the model or the entry
// first, then call this; entries left out at loading are gone from the store after the next save.
void MainWindow::saveRecordedList()
{
    QVariantList list;
    for (const auto& entry : m_listModel->entries())
        list.append(entry->encodeWithCoder());
    AppSettings::setRecordedFilesList(list);
}

// Does not store the list; the caller saves, so a batch of insertions needs one save only.
void MainWindow::insertEntryAtTop(const std::shared_ptr<RecordedVideoInfo>& entry)
{
    m_listModel->insertAtTop(entry);
    updateEmptyState();
}

// A path already listed gets its entry updated in place, so a file converted again makes no second
// row. New files each go to the top, so a batch of a, b ends up as b, a. A file for which no entry
// can be made is passed over.
void MainWindow::listConvertedFiles(const QList<ConverterWindowController::ConvertedFile>& files)
{
    for (const auto& file : files) {
        if (const auto listed = getRecordVideoInfoWithRecordFilePath(file.path)) {
            listed->updateFileName(file.path, static_cast<qint32>(file.seconds));
        } else if (const auto entry = RecordedVideoInfo::initWithFileName(file.path, static_cast<qint32>(file.seconds))) {
            insertEntryAtTop(entry);
        }
    }
    saveRecordedList();
    reloadTable();
}

// The buttons are set after the reload, so they match the selection as it is then.
void MainWindow::reloadTable()
{
    m_listModel->reload();
    updateListButtons();
}

// Compares the path text exactly and returns the first match: "/r/a.mp4" does not find an entry
// stored as "/r/./a.mp4". Null means not listed, or no model yet.
std::shared_ptr<RecordedVideoInfo> MainWindow::getRecordVideoInfoWithRecordFilePath(const QString& path) const
{
    if (!m_listModel)
        return nullptr;
    for (const auto& entry : m_listModel->entries())
        if (entry->getFileName() == path)
            return entry;
    return nullptr;
}

// --- Selection ------------------------------------------------------------------------------------

std::vector<std::shared_ptr<RecordedVideoInfo>> MainWindow::selectedEntries() const
{
    // Qt does not promise selectedRows() in table order, so the rows are sorted: clicking row 4
    // and then row 1 still gives 1, 4. The commands thus work from top to bottom.
    std::vector<int> rows;
    for (const QModelIndex& index : mRecordFileTable->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<std::shared_ptr<RecordedVideoInfo>> entries;
    // A row without an entry is left out. The shared pointers keep the entries alive for the
    // caller even when rows are removed meanwhile.
    for (int row : rows)
        if (auto entry = m_listModel->entryAt(row))
            entries.push_back(entry);
    return entries;
}

std::shared_ptr<RecordedVideoInfo> MainWindow::lastSelectedEntry() const
{
    // Last means lowest in the table, not most recently clicked. Null when nothing is selected.
    const auto entries = selectedEntries();
    return entries.empty() ? nullptr : entries.back();
}

void MainWindow::tableViewSelectionDidChange()
{
    // Rename and information work on one entry, so they are off for none and for several; the
    // buttons in updateListButtons need just one or more.
    const bool single = mRecordFileTable->selectionModel()->selectedRows().size() == 1;
    mBtnRename->setEnabled(single);
    mMenuItemRename->setEnabled(single);
    mMenuItemGetInfo->setEnabled(single);
    updateListButtons();
}

void MainWindow::updateListButtons()
{
    const bool any = mRecordFileTable->selectionModel()->hasSelection();
    for (QPushButton* button : {mBtnPlay, mBtnRemove, mBtnDelete, mBtnUpload, mBtnConvert})
        button->setEnabled(any);
}

void MainWindow::showFileNotFound(const QString& path)
{
    ShowUI::showErrorMessage(fileNotFoundDetail(path), langText("Comm:RecordFileNotFound"), this);
}

QString MainWindow::fileNotFoundDetail(const QString& path)
{
    // Both values go in with one arg() call, which fills the places in a single pass; a path that
    // itself contains "%2" is therefore shown unchanged.
    return QStringLiteral("'%1'\n\n%2").arg(path, langText("Comm:RecordFileNotFoundHint"));
}

// --- Commands ---------------------------------------------------------------------------------------

void MainWindow::actionForPlay()
{
    // The first missing file ends the command. With A, B, C selected and B gone, A opens, B is
    // reported and C is not tried.
    for (const auto& entry : selectedEntries()) {
        const QString path = entry->getFileName();
        if (!ToolFile::isFileExistsAtPath(path)) {
            showFileNotFound(path);
            return;
        }
        DesktopOpen::openFile(path, this);
    }
}

void MainWindow::actionForShowInFinder()
{
    // Stops at the first missing file, as playing does; folders shown before it stay open.
    for (const auto& entry : selectedEntries()) {
        const QString path = entry->getFileName();
        if (!ToolFile::isFileExistsAtPath(path)) {
            showFileNotFound(path);
            return;
        }
        DesktopOpen::showInFolder(path, this);
    }
}

void MainWindow::actionForEdit()
{
    // The address is looked up like a language text, so it can differ between languages.
    DesktopOpen::openAddress(langText("URL:Edit"), this);
}

void MainWindow::actionForBurnToDVD()
{
    DesktopOpen::openAddress(langText("URL:BurnToDVD"), this);
}

void MainWindow::actionForRename()
{
    const auto entry = lastSelectedEntry();
    if (!entry)
        return;
    const QString path = entry->getFileName();
    if (!ToolFile::isFileExistsAtPath(path)) {
        showFileNotFound(path);
        return;
    }
    // Asked before the window opens, so nobody types a name that would be refused at once.
    if (refuseRenameWhileWorkedOn(*entry, this))
        return;
    // The window is made once and reused, so its texts, name and acceptor are set again on each
    // opening.
    if (!mRenameWindow)
        mRenameWindow = new RenameWindow(this);
    mRenameWindow->changeLanguageText();
    mRenameWindow->setFileName(path);
    // A name refused is said on the rename window, which stays open with the
    // name as typed, to be mended or cancelled; an empty one changes nothing.
    RenameWindow* renameWindow = mRenameWindow;
    // The acceptor holds the entry itself instead of reading the selection again, so the rename
    // applies to the entry chosen at opening even if rows move meanwhile.
    mRenameWindow->setAcceptor([this, entry, renameWindow](const QString& typed) {
        return typed.isEmpty() || renameEntry(entry, typed, renameWindow);
    });
    mRenameWindow->exec();
    // Dropping the acceptor also releases the entry it holds, which would otherwise be kept until
    // the next rename.
    mRenameWindow->setAcceptor({});
    mRenameWindow->hide();
}

bool MainWindow::renameEntry(const std::shared_ptr<RecordedVideoInfo>& entry, const QString& newBaseName,
                             QWidget* alertWindow)
{
    // The acceptor of the rename window takes an empty name as no change and never passes it on;
    // here it counts as a failure.
    if (newBaseName.isEmpty())
        return false;
    if (!alertWindow)
        alertWindow = this;
    // Asked again: the work may have begun while the rename window was open.
    if (refuseRenameWhileWorkedOn(*entry, alertWindow))
        return false;
    // A name is a name in the recording's folder, never a path.
    if (newBaseName.contains(QLatin1Char('/')) || newBaseName == QLatin1String(".")
        || newBaseName == QLatin1String("..")) {
        ShowUI::showErrorMessage(langText("Comm:FileNameInvalid"), langText("Comm:FileNotRenamed"), alertWindow);
        return false;
    }
    const QString oldPath = entry->getFileName();
    const QString extension = ToolFile::fileExtensionAtPath(oldPath);
    // The typed text replaces only the base name and the old extension is put back: for "a.mp4",
    // typing "b" gives "b.mp4" and typing "b.mov" gives "b.mov.mp4".
    const QString newName = extension.isEmpty() ? newBaseName : QStringLiteral("%1.%2").arg(newBaseName, extension);
    const QString newPath = QFileInfo(oldPath).dir().filePath(newName);
    // The same name counts as success, with no move and no save.
    if (newPath == oldPath)
        return true;

    platform::Error error;
    // The file moves first and the entry follows only on success, so a failed move leaves the list
    // naming the old path.
    if (!ToolFile::moveFileFromPath(oldPath, newPath, &error)) {
        CommLog::E(QStringLiteral("rename failed :%1").arg(error.localizedDescription()));
        // Decides which message fits. exists() follows links and is false for a link whose target
        // is gone, so isSymLink() is asked as well.
        if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()
            || error.localizedDescription().toLower().contains(QStringLiteral("already exists"))) {
            // Splits at the last dot: "b.c.mp4" gives "b.c" and ".mp4". A name whose only dot
            // comes first is all base, with an empty suffix.
            const qsizetype dot = newName.lastIndexOf(QLatin1Char('.'));
            const QString base = dot > 0 ? newName.left(dot) : newName;
            const QString suffix = dot > 0 ? newName.mid(dot) : QString();
            QString message = ToolString::replaceString(langText("Comm:FileExist"), QStringLiteral("[#FileName#]"),
                                                        QStringLiteral("\"%1\"").arg(base));
            message = ToolString::replaceString(message, QStringLiteral("[#FileExtension#]"),
                                                QStringLiteral("\"%1\"").arg(suffix));
            ShowUI::showErrorMessage(message, langText("Comm:FileNotRenamed"), alertWindow);
        } else {
            ShowUI::showErrorMessage(langText("Comm:FileRenameFailed"), langText("Comm:FileNotRenamed"), alertWindow);
        }
        return false;
    }
    entry->setFileName(newPath);
    saveRecordedList();
    reloadTable();
    return true;
}

// True means refused, with the user already told; callers just stop.
bool MainWindow::refuseRenameWhileWorkedOn(const RecordedVideoInfo& entry, QWidget* window)
{
    if (!isWorkedOn(entry))
        return false;
    CommLog::W(QStringLiteral("rename refused, still worked on: %1").arg(entry.getFileName()));
    ShowUI::showErrorMessage(langText("Comm:FileRenameBusy"), langText("Comm:FileNotRenamed"), window);
    return true;
}

void MainWindow::actionForDelete()
{
    if (selectedEntries().empty())
        return;
    ShellAlerts::ask(this, langText("Comm:DeleteConfirm"), langText("Comm:DeleteFilesNotice"),
                     {langText("Button:No"), langText("Button:Yes")}, ShellAlerts::Style::Warning, [this](int code) {
                         // The buttons count from kFirstButtonReturn, so No is the first and Yes
                         // is one more. Any other answer than Yes changes nothing.
                         if (code != ShellAlerts::kFirstButtonReturn + 1)
                             return;
                         std::vector<std::shared_ptr<RecordedVideoInfo>> gone;
                         // Selection and states are read when the answer comes, as a recording or
                         // conversion may have moved on while the question was open.
                         for (const auto& entry : selectedEntries()) {
                             // A file still being written or merged is left alone.
                             if (entry->isRecording()
                                 || (entry->isProcessing() && entry->convertStatus() == ConvertStatus::None))
                                 continue;
                             // A running conversion is stopped before its file is removed below.
                             if (entry->convertStatus() == ConvertStatus::Converting)
                                 entry->stopConvert();
                             removeFromConvertQueue(entry);
                             // Only a regular file is removed, never a folder.
                             if (ToolFile::isFileExistsAtPath(entry->getFileName()))
                                 ToolFile::removeFileAtPath(entry->getFileName());
                             // An entry whose file was already gone still leaves the list.
                             gone.push_back(entry);
                         }
                         m_listModel->removeEntries(gone);
                         saveRecordedList();
                         updateEmptyState();
                         // Called directly so that rename and information are brought up to date
                         // too, not just the list buttons.
                         tableViewSelectionDidChange();
                     });
}

void MainWindow::actionForRemove()
{
    if (selectedEntries().empty())
        return;
    // Runs like the delete command, but the files stay on disk.
    ShellAlerts::ask(this, langText("Comm:RemoveConfirm"), langText("Comm:RemoveFilesStay"),
                     {langText("Button:No"), langText("Button:Yes")},
                     ShellAlerts::Style::Warning, [this](int code) {
                         if (code != ShellAlerts::kFirstButtonReturn + 1)
                             return;
                         std::vector<std::shared_ptr<RecordedVideoInfo>> gone;
                         for (const auto& entry : selectedEntries()) {
                             // Processing without a convert status is work that is not a
                             // conversion, and such an entry stays listed. One that is processing
                             // with status Converting passes this test, is stopped and then
                             // removed.
                             if (entry->isRecording()
                                 || (entry->isProcessing() && entry->convertStatus() == ConvertStatus::None))
                                 continue;
                             if (entry->convertStatus() == ConvertStatus::Converting)
                                 entry->stopConvert();
                             // Taken out of the queue so that no conversion is left waiting for an
                             // entry no longer listed.
                             removeFromConvertQueue(entry);
                             gone.push_back(entry);
                         }
                         m_listModel->removeEntries(gone);
                         saveRecordedList();
                         updateEmptyState();
                         tableViewSelectionDidChange();
                     });
}

void MainWindow::actionForShowInfo()
{
    const auto entry = lastSelectedEntry();
    if (!entry)
        return;
    const QString path = entry->getFileName();
    if (!ToolFile::isFileExistsAtPath(path)) {
        showFileNotFound(path);
        return;
    }
    QString information = VideoMetaInfo::getVideoInfoFromFile(path);
    // When nothing can be read from the file, the path and the entry's own size and duration are
    // shown instead.
    if (information.isEmpty())
        information = QStringLiteral("%1\n%2\t: %3\n%4\t: %5")
                          .arg(path, langText("Comm:Size"), ToolString::displaySizeText(entry->size()),
                               langText("Comm:Duration"), entry->duration());
    ShowUI::showInformationMessage(information, entry->getTitle(), this);
}

void MainWindow::actionForConvert()
{
    const auto entries = selectedEntries();
    if (entries.empty())
        return;
    // Must come before AddFileInfos, since it creates the converter window if there is none to
    // reuse.
    actionForOpenConvertWindow();
    QStringList paths;
    for (const auto& entry : entries)
        paths << entry->getFileName();
    mConverterWindow->AddFileInfos(paths);
}

ConverterWindowController* MainWindow::converterWindow() const { return mConverterWindow; }

void MainWindow::actionForOpenConvertWindow()
{
    // One converter window at a time: a visible one, or one whose run goes
    // on after it was closed, comes to the front.
    if (!mConverterWindow || (!mConverterWindow->isVisible() && !mConverterWindow->isRunActive())) {
        // Either there is no window, and deleting null does nothing, or a hidden one without a run
        // is left, which goes before its replacement is made.
        delete mConverterWindow.data();
        mConverterWindow = new ConverterWindowController;
        mConverterWindow->setAttribute(Qt::WA_DeleteOnClose);
        // The converter window has no parent and can outlive this one. The guarded pointer turns
        // null when the main window is destroyed, and the handler then does nothing.
        QPointer<MainWindow> self(this);
        mConverterWindow->setConvertedFilesHandler([self](const QList<ConverterWindowController::ConvertedFile>& files) {
            if (self)
                self->listConvertedFiles(files);
        });
        // Only a new window is placed; one already open stays where the user put it.
        mConverterWindow->placeOnDisplayOf(this);
    }
    mConverterWindow->show();
    // Its finish alert or a question may be open on it.
    WindowFront::bringToFront(mConverterWindow);
}

void MainWindow::actionForChangeOutputFilePath()
{
    auto* chooser = new QFileDialog(this, QString(), AppSettings::RecordFolderPath());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setWindowModality(Qt::WindowModal);
    // Emitted only when a folder is accepted, so cancelling keeps the old one. The setting and the
    // text field change together.
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (folder.isEmpty())
            return;
        AppSettings::setRecordFolderPath(folder);
        mTextOutputPath->setText(folder);
    });
    // open() returns at once and the choice arrives in the handler above, so the chooser lives on
    // the heap and deletes itself on closing.
    chooser->open();
}

void MainWindow::actionForOpenOutputFileFolder()
{
    DesktopOpen::openFile(AppSettings::RecordFolderPath(), this);
}

void MainWindow::actionForOpenPreferenceWindow()
{
    ShellSeams::openPreferencesWindow(*this, 0);
}

void MainWindow::openPreferencesWindowAndShowRecordInterface()
{
    // Differs from actionForOpenPreferenceWindow only in the last argument, 1 instead of 0.
    ShellSeams::openPreferencesWindow(*this, 1);
}
