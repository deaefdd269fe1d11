#pragma once
// The upload settings sheet. Tab 0, the video site: the signed-in account
// (picture, e-mail, name, a sign-out link), a link to the site's upload page
// and two switches (show the video information sheet before uploading, open
// the video's page afterwards). Tab 1, the FTP server: host, port, user
// name, password (masked) and remote folder; without a keyring (Secret
// Service) a note says the password lasts for this session only, and one
// that could not be read (a locked keyring whose unlocking was dismissed)
// is said so too. OK saves both tabs, whatever tab shows, the password only
// when it was typed (or the login is anonymous): a password never read is
// never overwritten with the empty field. Cancel saves nothing (a sign-out
// done on the sheet stays done).
// The sheet ends with -1002 for OK and -1000 for Cancel.
//
// Main thread only; the account picture is fetched on a background queue,
// and the password is read and stored on the keyring's queue (SecretsQueue):
// the field fills in when the keyring answers, unless it was changed first.
// When the keyring does not take the password saved, the handler hears it
// (on the main thread, after the sheet may have gone).

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class ZTUnderlinedButton;
class ZTURLField;

class ZTVideoUploadSettingController : public QDialog {
public:
    static constexpr int kReturnOK = -1002;
    static constexpr int kReturnCancel = -1000;
    static constexpr int kAccountPictureSize = 64;

    // tabIndex: 0 the video site, 1 the FTP server.
    explicit ZTVideoUploadSettingController(qint64 tabIndex, QWidget* parent = nullptr);

    QWidget* superModalWindow() const { return m_superModalWindow; }
    void setSuperModalWindow(QWidget* window) { m_superModalWindow = window; }

    void actionForSure() { closeWithCode(1); }
    void actionForCancel() { closeWithCode(0); }
    void actionForYoutubeLogOut();
    void setYouTubeAccountState(bool shown);

    // Escape and the window's close button count as Cancel.
    void reject() override;

    QTabWidget* tabView() const { return m_tabView; }
    QLabel* accountPicture() const { return m_accountPicture; }
    QLabel* emailLabel() const { return m_emailLabel; }
    QLabel* nameLabel() const { return m_nameLabel; }
    ZTUnderlinedButton* logOutButton() const { return m_logOut; }
    ZTURLField* uploadPageLink() const { return m_uploadPageLink; }
    QCheckBox* showInfoSwitch() const { return m_showInfoSwitch; }
    QCheckBox* openPageSwitch() const { return m_openPageSwitch; }
    QLineEdit* hostField() const { return m_hostField; }
    QLineEdit* portField() const { return m_portField; }
    QLineEdit* userNameField() const { return m_userNameField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QLineEdit* remoteFolderField() const { return m_remoteFolderField; }
    QLabel* sessionOnlyNote() const { return m_sessionOnlyNote; }
    QLabel* unreadableNote() const { return m_unreadableNote; }

    // Told when OK saved a password the keyring did not take, unless the
    // sheet said that no keyring keeps it: the message and its detail.
    using KeyringRefusal = std::function<void(const QString& message, const QString& detail)>;
    void setKeyringRefusalHandler(KeyringRefusal handler) { m_keyringRefusal = std::move(handler); }

private:
    void buildLayout();
    void windowDidLoad();
    void initYouTubeView();
    void initFTPView();
    void changeLanguageText();
    void loadAccountPicture(const QString& address);
    void closeWithCode(int code);
    void savePassword();

    qint64 m_tabIndexForAwake = 0;
    QPointer<QWidget> m_superModalWindow;
    bool m_closing = false;
    // OK saves the password field: the user typed into it, or the login is
    // anonymous (which has none).
    bool m_savePassword = false;
    bool m_fillingPassword = false; // the keyring's answer is being put into the field
    bool m_passwordAnswered = false;
    KeyringRefusal m_keyringRefusal;

    QTabWidget* m_tabView = nullptr;
    QWidget* m_youTubeView = nullptr;
    QGroupBox* m_accountBox = nullptr;
    QLabel* m_accountPicture = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_notSignedInLabel = nullptr;
    ZTUnderlinedButton* m_logOut = nullptr;
    ZTURLField* m_uploadPageLink = nullptr;
    QCheckBox* m_showInfoSwitch = nullptr;
    QCheckBox* m_openPageSwitch = nullptr;

    QWidget* m_ftpView = nullptr;
    QGroupBox* m_ftpBox = nullptr;
    QLabel* m_hostLabel = nullptr;
    QLabel* m_portLabel = nullptr;
    QLabel* m_userNameLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLabel* m_remoteFolderLabel = nullptr;
    QLineEdit* m_hostField = nullptr;
    QLineEdit* m_portField = nullptr;
    QLineEdit* m_userNameField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_remoteFolderField = nullptr;
    QToolButton* m_hostHelp = nullptr;
    QToolButton* m_portHelp = nullptr;
    QToolButton* m_userNameHelp = nullptr;
    QToolButton* m_passwordHelp = nullptr;
    QToolButton* m_remoteFolderHelp = nullptr;
    QLabel* m_sessionOnlyNote = nullptr;
    QLabel* m_unreadableNote = nullptr;

    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_okButton = nullptr;
};
