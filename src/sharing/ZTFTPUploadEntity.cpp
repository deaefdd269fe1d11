/*
 * Runs an entity's FTP upload, one at a time, with the host, port and folder from the settings and
 * the password from the keyring. Authentication makes the uploader that startUpload needs;
 * startUpload claims the file, has the password read on the secrets queue and continues on the
 * main queue in startTransfer. The uploader's callbacks hop to the main queue too, and its end
 * arrives in transferEnded, which releases the file and reports the result. A transfer number,
 * raised by each start, tells late calls of a cancelled or replaced transfer from current ones.
 */
#include "sharing/ZTFTPUploadEntity.h"

#include "sharing/FtpTlsServers.h"
#include "sharing/SecretsQueue.h"
#include "sharing/UploadingFiles.h"

#include "platform/DispatchQueue.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "shared/CommLog.h"
#include "shared/UploadErrorTexts.h"
#include "shared/UserDefaultHelpers.h"

#include <QDateTime>
#include <atomic>

namespace {

constexpr qint64 kDefaultPort = 21;
// The least gap between two progress reports, so about five a second reach the main queue.
constexpr qint64 kProgressIntervalMs = 200;

} // namespace

std::shared_ptr<ZTFTPUploadEntity> ZTFTPUploadEntity::create()
{
    // The entity must be owned by a shared_ptr, because startUpload and startTransfer call
    // shared_from_this().
    return std::shared_ptr<ZTFTPUploadEntity>(new ZTFTPUploadEntity);
}

ZTFTPUploadEntity::~ZTFTPUploadEntity()
{
    if (m_uploader)
        m_uploader->cancel();
    // The claim sits in a process-wide set and would outlive the entity, refusing further uploads
    // of the file until a restart.
    if (m_transferring)
        UploadingFiles::release(localFilePath());
}

QString ZTFTPUploadEntity::UserDefaultHostNameKeyName()
{
    return QStringLiteral("userDefault.ftpUploader.hostName");
}
QString ZTFTPUploadEntity::UserDefaultPortKeyName()
{
    return QStringLiteral("userDefault.ftpUploader.portName");
}
QString ZTFTPUploadEntity::UserDefaultRemoteFolderPathKeyName()
{
    return QStringLiteral("userDefault.ftpUploader.remoteFolderPath");
}
QString ZTFTPUploadEntity::UserDefaultPasswordKeyName()
{
    return QStringLiteral("userDefault.uploader.ftpPassword");
}

void ZTFTPUploadEntity::setHostName(const QString& host)
{
    ZTUserDefaultSetValue_Object(host, UserDefaultHostNameKeyName());
}
QString ZTFTPUploadEntity::getHostName()
{
    return ZTUserDefaultGetNSStringValue(UserDefaultHostNameKeyName());
}
void ZTFTPUploadEntity::setPort(qint64 port)
{
    ZTUserDefaultSetValue_Object(QVariant::fromValue<qint64>(port), UserDefaultPortKeyName());
}
qint64 ZTFTPUploadEntity::getPort()
{
    return ZTUserDefaultGetNSIntegerValue(UserDefaultPortKeyName(), kDefaultPort);
}
void ZTFTPUploadEntity::setRemoteFolderPath(const QString& folder)
{
    ZTUserDefaultSetValue_Object(folder, UserDefaultRemoteFolderPathKeyName());
}
QString ZTFTPUploadEntity::getRemoteFolderPath()
{
    return ZTUserDefaultGetNSStringValue(UserDefaultRemoteFolderPathKeyName());
}

namespace {

// An older version's copy of the password in the settings file, if any.
std::optional<QString> passwordInSettingsFile()
{
    const auto defaults = platform::UserDefaults::standard();
    // No entry gives nullopt, while an entry without a text value gives an empty string, which
    // readStoredPassword still treats as found.
    if (!defaults || !defaults->contains(ZTFTPUploadEntity::UserDefaultPasswordKeyName()))
        return std::nullopt;
    return ztdefaults::textValue(defaults->object(ZTFTPUploadEntity::UserDefaultPasswordKeyName()).value_or(QVariant()))
        .value_or(QString());
}

void removePasswordFromSettingsFile()
{
    const auto defaults = platform::UserDefaults::standard();
    if (!defaults || !defaults->contains(ZTFTPUploadEntity::UserDefaultPasswordKeyName()))
        return;
    defaults->removeObject(ZTFTPUploadEntity::UserDefaultPasswordKeyName());
    defaults->synchronize();
}

} // namespace

bool ZTFTPUploadEntity::setPassword(const QString& password)
{
    const bool kept = platform::SecretStore::store(UserDefaultPasswordKeyName(), password);
    // What the user saved is the password from now on, kept or not: an
    // older copy must not come back at the next start.
    removePasswordFromSettingsFile();
    return kept;
}

// Asks the keyring first and the settings file only when the keyring yields no password. It may
// block, so the main thread goes through readPassword instead.
ZTFTPUploadEntity::StoredPassword ZTFTPUploadEntity::readStoredPassword()
{
    using platform::SecretStore::ReadState;
    const auto read = platform::SecretStore::read(UserDefaultPasswordKeyName());
    StoredPassword stored{read.secret, read.state, true};
    if (read.state != ReadState::Found) {
        // An older version kept the password in the settings file: move it to
        // the Secret Service and out of the file. Without a Secret Service it
        // stays in the file (and in this session's memory) until one takes it.
        if (const auto legacy = passwordInSettingsFile()) {
            // A copy in the file counts as Found even when the keyring was unreadable, so no
            // warning is logged in that case.
            stored = {*legacy, ReadState::Found, true};
            // Moved only when the keyring answered that it holds none: one that could not be read
            // may hold a newer password, which this copy would overwrite. The file's copy goes
            // only after the store succeeded, so a failed store loses nothing.
            if (read.state == ReadState::None && platform::SecretStore::store(UserDefaultPasswordKeyName(), *legacy))
                removePasswordFromSettingsFile();
        }
    }
    if (stored.state == ReadState::Unreadable)
        CommLog::W(QStringLiteral("the keyring did not give the FTP password"));
    // Replaces the true set above, whichever source the password came from.
    stored.kept = platform::SecretStore::isPersistent();
    return stored;
}

QString ZTFTPUploadEntity::getPassword()
{
    return readStoredPassword().password;
}

// check() reads the password and may wait for the keyring, so it runs on the secrets queue and
// only its answer reaches the main queue.
void ZTFTPUploadEntity::checkLater(std::function<void(bool)> answer)
{
    SecretsQueue::ask<bool>([] { return check(); }, [answer = std::move(answer)](const bool& ok) { answer(ok); });
}

void ZTFTPUploadEntity::readPassword(std::function<void(const StoredPassword&)> answer)
{
    SecretsQueue::ask<StoredPassword>([] { return readStoredPassword(); },
                                      [answer = std::move(answer)](const StoredPassword& stored) { answer(stored); });
}

void ZTFTPUploadEntity::savePassword(const QString& password, std::function<void(bool)> answer)
{
    SecretsQueue::ask<bool>(
        [password] {
            // Saves run in the order asked, so of two in a row the later password is the one that
            // stays.
            const bool saved = setPassword(password);
            if (!saved)
                CommLog::W(password.isEmpty()
                               ? QStringLiteral("the keyring did not remove the FTP password; this session uses none")
                               : QStringLiteral("the keyring did not take the FTP password; it is kept for this session only"));
            return saved;
        },
        [answer = std::move(answer)](const bool& saved) {
            if (answer)
                answer(saved);
        });
}

bool ZTFTPUploadEntity::check()
{
    // Host and port come first, so incomplete settings are refused without asking the keyring.
    if (getHostName().trimmed().isEmpty())
        return false;
    const qint64 port = getPort();
    if (port < 1 || port > 65535)
        return false;
    const QString user = getUserName();
    // A password needs a user name beside it. Without a password only an anonymous login passes:
    // an empty name or "Anonymous" in any case is accepted, "bob" is refused.
    if (!getPassword().isEmpty())
        return !user.isEmpty();
    return user.isEmpty() || user.toLower() == QLatin1String("anonymous");
}

void ZTFTPUploadEntity::cancelUpload()
{
    // Reaches a start that still waits for its password: the queued job shares this flag and then
    // skips the keyring.
    if (m_cancelled)
        *m_cancelled = true;
    if (m_uploader)
        m_uploader->cancel();
    // With the flag cleared here, late callbacks return early in transferEnded, so a cancelled
    // upload reports no result and its claim is not released a second time.
    if (m_transferring) {
        UploadingFiles::release(localFilePath());
        m_transferring = false;
    }
}

// Contacts no server: it cancels a running transfer, makes a fresh uploader and reports success at
// once. The user name and password are first used by the transfer itself.
void ZTFTPUploadEntity::Authentication(const std::function<void(bool, const QVariant&)>& completion)
{
    cancelUpload();
    m_uploader = std::make_unique<platform::FtpUploader>();
    if (completion)
        completion(true, QVariant());
}

bool ZTFTPUploadEntity::startUpload()
{
    if (!m_uploader || m_transferring)
        return false;
    // Claimed before any member changes, so a refusal leaves the entity as it was. After this,
    // transferEnded, cancelUpload or the destructor gives the claim back.
    if (!UploadingFiles::claim(localFilePath())) {
        CommLog::W(QStringLiteral("FTP upload refused: %1 is being uploaded already").arg(localFilePath()));
        return false;
    }
    // The settings are copied now, so a host or folder edited while the password is being fetched
    // does not affect this transfer.
    platform::UploadFTPMeta meta;
    meta.localFilePath = localFilePath();
    meta.hostName = getHostName().trimmed();
    meta.portNumber = int(getPort());
    meta.userName = getUserName();
    meta.remoteFolderPath = getRemoteFolderPath();
    // Uses the same trimmed host and port that tlsOffered later passes to remember, so both lead
    // to the same entry.
    meta.tlsRequired = FtpTlsServers::offeredTls(meta.hostName, meta.portNumber);
    // Needed beside m_transferring: if transfer 1 is cancelled and transfer 2 started, the flag is
    // true again and only the number shows that a queued call belongs to transfer 1.
    const quint64 transfer = ++m_transfer;
    m_transferring = true;
    m_unencrypted = false;
    // The password from the keyring's queue; the transfer starts back here,
    // unless the entity was cancelled or authenticated anew meanwhile.
    const auto self = std::static_pointer_cast<ZTFTPUploadEntity>(shared_from_this());
    // Each start gets its own flag, so a job left from a cancelled start still sees its flag set
    // instead of one reset for the new start.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    SecretsQueue::run([self, transfer, meta, cancelled = m_cancelled]() mutable {
        // A cancel (a quit) meanwhile asks the keyring nothing.
        if (!*cancelled)
            meta.password = getPassword();
        platform::MainQueue::async([self, transfer, meta] { self->startTransfer(transfer, meta); });
    });
    // True means accepted, not begun; a failure after this point is told through finishWithResult.
    return true;
}

void ZTFTPUploadEntity::startTransfer(quint64 transfer, const platform::UploadFTPMeta& meta)
{
    // A cancel or a new Authentication may have come while the password was fetched. Either has
    // already given up the claim, so there is nothing to undo here.
    if (!m_transferring || transfer != m_transfer || !m_uploader)
        return;
    // The callbacks hold the entity until the transfer has ended.
    const auto self = std::static_pointer_cast<ZTFTPUploadEntity>(shared_from_this());
    // Starting at 0 lets the first report with a known total through at once.
    auto lastReport = std::make_shared<std::atomic<qint64>>(0);
    platform::FtpUploader::Callbacks callbacks;
    callbacks.progress = [self, transfer, lastReport](qint64 sent, qint64 total) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A total of 0 or less would spoil the division below. With reports at 1000, 1150 and 1210
        // ms, the first sent, the second is dropped and the third passes, 210 ms after the first.
        // The last fraction sent may therefore be below 1.
        if (total <= 0 || now - lastReport->load() < kProgressIntervalMs)
            return;
        lastReport->store(now);
        const double fraction = double(sent) / double(total);
        platform::MainQueue::async([self, transfer, fraction] {
            // Tested on the main queue, since the transfer may have ended while this report was
            // queued.
            if (self->m_transferring && self->m_transfer == transfer)
                self->reportProgress(fraction);
        });
    };
    // Holds the host and port but not the entity, and checks no transfer number, so the server is
    // remembered even when the upload is cancelled meanwhile. The hop is needed because
    // FtpTlsServers is for the main thread only.
    callbacks.tlsOffered = [host = meta.hostName, port = meta.portNumber] {
        platform::MainQueue::async([host, port] { FtpTlsServers::remember(host, port); });
    };
    callbacks.completed = [self, transfer](bool encrypted) {
        platform::MainQueue::async([self, transfer, encrypted] { self->transferEnded(transfer, 0, {}, encrypted); });
    };
    callbacks.failed = [self, transfer](qint64 code, const QString& reason) {
        platform::MainQueue::async([self, transfer, code, reason] { self->transferEnded(transfer, code, reason); });
    };
    // Kept for the message in transferEnded, as the settings may name another server by then.
    m_server = QStringLiteral("%1:%2").arg(meta.hostName).arg(meta.portNumber);
    CommLog::I(QStringLiteral("FTP upload of %1 to %2").arg(meta.localFilePath, m_server));
    // A refused upload is ended by hand, so the claim is released and the listener still gets a
    // result.
    if (!m_uploader->upload(meta, std::move(callbacks)))
        transferEnded(transfer, platform::FtpFailure::Failed, QStringLiteral("a transfer runs on this uploader already"));
}

void ZTFTPUploadEntity::transferEnded(quint64 transfer, qint64 code, const QString& reason, bool encrypted)
{
    if (!m_transferring || transfer != m_transfer)
        return; // a later Authentication superseded this transfer
    // Flag and claim are cleared before finishWithResult, so a listener that starts the next
    // upload from there finds neither in its way.
    m_transferring = false;
    UploadingFiles::release(localFilePath());
    if (code == 0) {
        // Set on success only; startUpload resets it for each new transfer.
        m_unencrypted = !encrypted;
        if (m_unencrypted)
            CommLog::W(QStringLiteral("FTP upload of %1 done without encryption: %2 offers no TLS, so the login "
                                      "and the file went in the clear")
                           .arg(localFilePath(), m_server));
        CommLog::I(QStringLiteral("FTP upload of %1 done").arg(localFilePath()));
        finishWithResult(0, nullptr);
        return;
    }
    CommLog::E(QStringLiteral("FTP upload of %1 failed (%2): %3").arg(localFilePath()).arg(code).arg(reason));
    const platform::Error error =
        platform::Error::make(QStringLiteral("FTPUploaderErrorDomain"), code, UploadErrorTexts::failureText(code), reason);
    // The error is a local, so the pointer is valid only during this call.
    finishWithResult(code, &error);
}
