#pragma once
// Sends one local file to an FTP server over libcurl, on a thread of its own.
//   - explicit TLS (AUTH TLS) whenever the server offers it, with the
//     certificate and host name verified (platform/TrustedCertificates.h);
//     plain FTP only with a server that refuses AUTH TLS, and never with one
//     the caller knows to have offered TLS before (`tlsRequired`): nothing
//     but the refused AUTH reaches such a server. Whether TLS was offered
//     and whether the file went encrypted are reported;
//   - passive mode (EPSV, then PASV); missing remote folders are created;
//   - the file keeps its name; a remote folder that begins with "/" is
//     absolute, any other is relative to the login folder;
//   - the host may be typed as "host", "host:2121", "ftp://host[:port][/]",
//     "[::1]:2121" or a bare IPv6 address; a port in it wins over the port
//     setting. Another scheme, a path, or a user name in it is no address;
//   - an empty user name logs in anonymously;
//   - the password goes to libcurl as an option, never into an address or a log.
//
// Outcome codes (FtpFailure): each way an upload can fail has its own.
//
// Threading: upload() and cancel() from any thread. The callbacks run on the
// transfer's own thread; exactly one of `completed` or `failed` is called for
// every upload that was started and not cancelled. After cancel() returns no
// callback of that upload runs any more; cancel() never waits for the
// transfer itself, which ends at its next progress report (within about a
// second). The destructor waits for it.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace FtpFailure {
constexpr qint64 Refused = -1;       // the server refused the file or a folder (rights, read-only folder, full disk)
constexpr qint64 LoginDenied = -2;   // user name or password refused
constexpr qint64 CannotConnect = -3; // name not found, connection refused or timed out
constexpr qint64 ConnectionLost = -4; // the connection broke during the transfer
constexpr qint64 FileUnreadable = -7; // the local file cannot be read
constexpr qint64 CertificateNotTrusted = -9; // the server's certificate (or its name) did not verify
constexpr qint64 AddressNotValid = -10; // the host (or folder) does not make a server address
constexpr qint64 Failed = -11;       // anything else
constexpr qint64 EncryptionRefused = -13; // a server that offered TLS before refuses it now: nothing else was sent
} // namespace FtpFailure

struct UploadFTPMeta {
    QString localFilePath;
    QString hostName;
    int portNumber = 21;
    QString userName;
    QString password;
    QString remoteFolderPath;
    // The server offered TLS before: plain FTP is refused.
    bool tlsRequired = false;
};

class FtpUploader {
public:
    struct Callbacks {
        std::function<void(qint64 sent, qint64 total)> progress;
        // The server took AUTH TLS (before `completed` or `failed`, once).
        std::function<void()> tlsOffered;
        // `encrypted` false: the server offers no TLS, the file and the
        // login went in the clear.
        std::function<void(bool encrypted)> completed;
        // A FtpFailure code and a line for the log (no secret in it).
        std::function<void(qint64 code, const QString& reason)> failed;
    };

    FtpUploader() = default;
    // Cancels a transfer that still runs.
    ~FtpUploader();
    FtpUploader(const FtpUploader&) = delete;
    FtpUploader& operator=(const FtpUploader&) = delete;

    // Starts the transfer; false (and no callback) when one already runs on
    // this uploader.
    bool upload(const UploadFTPMeta& meta, Callbacks callbacks);
    // Stops the transfer: no callback of it runs once this returns (one
    // that runs is waited for, never the transfer).
    void cancel();
    // Transfers of every uploader whose threads still work, a cancelled one
    // until it has ended.
    static int runningTransfers();

    // The address the file goes to (host, port, escaped folder and name),
    // without user name or password; empty when the meta cannot make one
    // (no host, another scheme, control characters).
    static QString uploadUrl(const UploadFTPMeta& meta);

    struct Server {
        QString host; // an IPv6 address without its brackets
        int port = 21;
    };
    // The server the host text names, with `port` unless the text has one.
    static std::optional<Server> serverOf(const QString& hostText, int port);

    // Seconds without a byte moving before a transfer is given up.
    static constexpr long kStallSeconds = 30;
    static constexpr long kConnectSeconds = 15;

private:
    struct Job;
    void joinOrLetGo();
    std::mutex m_mutex; // guards m_job and m_thread
    std::shared_ptr<Job> m_job;
    std::thread m_thread;
};

} // namespace platform
