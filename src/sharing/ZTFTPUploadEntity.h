#pragma once
// An upload of one file to the FTP server of the upload settings, and the
// class-level FTP settings: host, port (default 21), remote folder, and the
// password, which lives in the Secret Service and never in the settings
// file (a password an older version kept there is moved over once, and
// taken out of the file only once the Secret Service holds it; a password
// saved anew, an empty one too, takes it out at once).
//
// Calling order: create; setLocalFilePath; the list entry takes the entity
// and becomes its delegate; Authentication with a block that calls
// startUpload when it is granted. The outcome reaches the delegate on the
// main queue; `result` holds the failure code of platform/FtpUploader.h
// (0 after a success). A server that offers no TLS gets the file in the
// clear, and the outcome says so (`wentUnencrypted`, the log); one that has
// offered TLS before (FtpTlsServers) never does.
//
// Threading: main thread only. What touches the keyring (the password, the
// check) runs on the keyring's queue (SecretsQueue), never on the main
// thread: readPassword, savePassword and checkLater answer on the main
// queue; startUpload looks the password up there before the transfer. The
// blocking getPassword, setPassword and check are for that queue and tests.

#include "sharing/ZTUploadEntity.h"

#include "platform/FtpUploader.h"
#include "platform/SecretStore.h"

#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

class ZTFTPUploadEntity : public ZTUploadEntity {
public:
    // Shared from the start: a running transfer holds the entity.
    static std::shared_ptr<ZTFTPUploadEntity> create();
    // Cancels a transfer that still runs.
    ~ZTFTPUploadEntity() override;

    // Whether the stored settings allow an upload: a host, a port from 1 to
    // 65535, and either a user name with its password or an anonymous
    // login (no user name, or "anonymous" in any case, without a password).
    static bool check();
    // check() on the keyring's queue; the answer on the main queue.
    static void checkLater(std::function<void(bool ok)> answer);
    // The stored password as the keyring gave it.
    struct StoredPassword {
        QString password;
        // Found, None, or Unreadable: the keyring failed or kept it locked,
        // so the password is not known to be empty.
        platform::SecretStore::ReadState state = platform::SecretStore::ReadState::None;
        bool kept = true; // false: no keyring keeps it, it lasts for this session only
    };
    // The stored password, looked up on the keyring's queue; the answer on
    // the main queue.
    static void readPassword(std::function<void(const StoredPassword& stored)> answer);
    // Stores the password (an empty one removes it) on the keyring's queue;
    // `answer`, if any, on the main queue: false when the keyring did not
    // take it (see setPassword).
    static void savePassword(const QString& password, std::function<void(bool saved)> answer = {});

    // Cancels the previous uploader, makes a new one and calls the block at
    // once with YES: FTP has no sign-in step of its own.
    void Authentication(const std::function<void(bool granted, const QVariant& info)>& completion);
    // Starts the transfer with the settings as they are now (the password
    // as the keyring's queue finds it). NO when Authentication was not
    // called, or when the same file is being uploaded already (nothing is
    // reported then).
    bool startUpload() override;
    void cancelUpload() override;
    // The last upload succeeded in the clear: the server offers no TLS.
    bool wentUnencrypted() const override { return m_unencrypted; }

    static QString UserDefaultHostNameKeyName();
    static QString UserDefaultPortKeyName();
    static QString UserDefaultRemoteFolderPathKeyName();
    static QString UserDefaultPasswordKeyName();

    static void setHostName(const QString& host);
    static QString getHostName();
    static void setPort(qint64 port);
    static qint64 getPort();
    static void setRemoteFolderPath(const QString& folder);
    static QString getRemoteFolderPath();
    // Replaces every stored copy: the keyring's item and an older version's
    // copy in the settings file. False when no Secret Service took it: it
    // lasts for this session only (a removal: the keyring may still hold
    // the old one, which this session no longer reads).
    static bool setPassword(const QString& password);
    static QString getPassword();
    static StoredPassword readStoredPassword();

private:
    ZTFTPUploadEntity() = default;
    void transferEnded(quint64 transfer, qint64 code, const QString& reason, bool encrypted = true);
    void startTransfer(quint64 transfer, const platform::UploadFTPMeta& meta);

    std::unique_ptr<platform::FtpUploader> m_uploader;
    bool m_transferring = false;
    std::atomic<bool> m_unencrypted{false}; // written on the main thread, read by the list from any
    QString m_server; // the host and port of the running transfer, for the log
    std::shared_ptr<std::atomic<bool>> m_cancelled; // the running transfer's, read on the keyring's queue
    quint64 m_transfer = 0; // counts transfers, so a late report of an earlier one is dropped
};
