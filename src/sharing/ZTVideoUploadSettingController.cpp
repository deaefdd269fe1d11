/*
 * Shows the upload settings on two tabs, the video site account and the FTP server, and stores
 * them when the user presses OK. The constructor builds the widgets without texts, then fills them
 * from the stored settings and adds the texts. Two values arrive later, the account picture from
 * the network and the password from the keyring, so their callbacks check that their target still
 * exists. m_savePassword links filling and closing: it decides whether a late password may enter
 * the field and whether OK writes the field back. Logging out is the one action that does not wait
 * for OK.
 */
#include "sharing/ZTVideoUploadSettingController.h"

#include "sharing/CommUpload.h"
#include "sharing/UploadControls.h"
#include "sharing/VideoSiteSettings.h"
#include "sharing/ZTFTPUploadEntity.h"

#include "platform/DispatchQueue.h"
#include "platform/HttpClient.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Handed to the HTTP client as the limit for the account picture's body: 2,097,152 bytes.
constexpr qint64 kMaxPictureBytes = 2 * 1024 * 1024;

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// The integer a text begins with, as the port field is read: leading blanks
// and a sign are allowed, anything else ends the number; no digits give 0.
qint64 leadingInteger(const QString& value)
{
    const QString trimmed = value.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
        ++end;
    // The limit of 18 counts the sign too, so the number always fits a qint64, whose largest value
    // has 19 digits; characters past the limit are dropped. For " 21abc" the loop stops at end = 2
    // and the result is 21.
    while (end < trimmed.size() && trimmed[end].isDigit() && end < 18)
        ++end;
    // An empty piece or a lone sign does not convert, and toLongLong then gives 0.
    return trimmed.left(end).toLongLong();
}

QLabel* makeFieldLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

ZTVideoUploadSettingController::ZTVideoUploadSettingController(qint64 tabIndex, QWidget* parent)
    : QDialog(parent)
    , m_tabIndexForAwake(tabIndex)
{
    setObjectName(QStringLiteral("ZTVideoUploadSettingController"));
    setWindowModality(Qt::WindowModal);
    // Must come before windowDidLoad, which writes into the widgets through their member pointers.
    buildLayout();
    windowDidLoad();
}

void ZTVideoUploadSettingController::buildLayout()
{
    m_tabView = new QTabWidget(this);

    // The video site.
    m_youTubeView = new QWidget(m_tabView);
    auto* youTubeLayout = new QVBoxLayout(m_youTubeView);
    youTubeLayout->setContentsMargins(8, 8, 8, 12);
    youTubeLayout->setSpacing(12);
    m_accountBox = new QGroupBox(m_youTubeView);
    auto* accountLayout = new QHBoxLayout(m_accountBox);
    accountLayout->setContentsMargins(16, 12, 20, 12);
    accountLayout->setSpacing(14);
    m_accountPicture = new QLabel(m_accountBox);
    // The same size is passed to circleImage, so the finished picture fills the label exactly.
    m_accountPicture->setFixedSize(kAccountPictureSize, kAccountPictureSize);
    m_accountPicture->setAlignment(Qt::AlignCenter);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(2);
    m_emailLabel = new QLabel(m_accountBox);
    QFont bold = m_emailLabel->font();
    bold.setBold(true);
    m_emailLabel->setFont(bold);
    m_emailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_nameLabel = new QLabel(m_accountBox);
    m_notSignedInLabel = new QLabel(m_accountBox);
    m_notSignedInLabel->setWordWrap(true);
    m_notSignedInLabel->setForegroundRole(QPalette::PlaceholderText);
    // The signed-in lines and the not-signed-in note share this column. Hidden labels take no room
    // in a layout, so the stretches at both ends keep whichever is shown centred beside the
    // picture.
    identity->addStretch(1);
    identity->addWidget(m_emailLabel);
    identity->addWidget(m_nameLabel);
    identity->addWidget(m_notSignedInLabel);
    identity->addStretch(1);
    m_logOut = new ZTUnderlinedButton(m_accountBox);
    connect(m_logOut, &QPushButton::clicked, this, &ZTVideoUploadSettingController::actionForYoutubeLogOut);
    accountLayout->addWidget(m_accountPicture);
    accountLayout->addLayout(identity, 1);
    accountLayout->addWidget(m_logOut, 0, Qt::AlignVCenter);
    m_showInfoSwitch = new QCheckBox(m_youTubeView);
    m_openPageSwitch = new QCheckBox(m_youTubeView);
    youTubeLayout->addWidget(m_accountBox);
    youTubeLayout->addWidget(m_showInfoSwitch);
    youTubeLayout->addWidget(m_openPageSwitch);
    youTubeLayout->addStretch(1);
    // This tab must be added first: changeLanguageText and windowDidLoad address the tabs by
    // index, 0 for the video site and 1 for FTP. The empty title is replaced by
    // changeLanguageText.
    m_tabView->addTab(m_youTubeView, QString());

    // The FTP server.
    m_ftpView = new QWidget(m_tabView);
    auto* ftpLayout = new QVBoxLayout(m_ftpView);
    ftpLayout->setContentsMargins(8, 8, 8, 12);
    m_ftpBox = new QGroupBox(m_ftpView);
    auto* grid = new QGridLayout(m_ftpBox);
    grid->setContentsMargins(16, 14, 12, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    struct Row {
        QLabel** label;
        QLineEdit** field;
        QToolButton** help;
    };
    // The rows hold the addresses of the member pointers because the widgets do not exist yet; the
    // loop creates them and assigns the members through these addresses. The order here is the
    // order on the grid and, since widgets are created in it, the order in which Tab visits the
    // fields.
    const Row rows[] = {
        {&m_hostLabel, &m_hostField, &m_hostHelp},
        {&m_portLabel, &m_portField, &m_portHelp},
        {&m_userNameLabel, &m_userNameField, &m_userNameHelp},
        {&m_passwordLabel, &m_passwordField, &m_passwordHelp},
        {&m_remoteFolderLabel, &m_remoteFolderField, &m_remoteFolderHelp},
    };
    int row = 0;
    for (const Row& r : rows) {
        *r.label = makeFieldLabel(m_ftpBox);
        *r.field = new QLineEdit(m_ftpBox);
        *r.help = makeUploadHelpButton(m_ftpBox);
        (*r.label)->setBuddy(*r.field);
        grid->addWidget(*r.label, row, 0);
        grid->addWidget(*r.field, row, 1);
        grid->addWidget(*r.help, row, 2);
        ++row;
    }
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_portField->setMaximumWidth(90);
    // Only a hint to input methods: a hardware keyboard can still type letters here, which is why
    // OK reads the field through leadingInteger.
    m_portField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_hostField->setPlaceholderText(QStringLiteral("ftp.example.org"));
    m_sessionOnlyNote = new QLabel(m_ftpView);
    m_sessionOnlyNote->setWordWrap(true);
    // Hidden until the keyring answers. savePassword later asks isHidden(), which reflects this
    // explicit state even while the other tab is in front.
    m_sessionOnlyNote->hide();
    m_unreadableNote = new QLabel(m_ftpView);
    m_unreadableNote->setWordWrap(true);
    m_unreadableNote->hide();
    ftpLayout->addWidget(m_ftpBox);
    ftpLayout->addWidget(m_sessionOnlyNote);
    ftpLayout->addWidget(m_unreadableNote);
    ftpLayout->addStretch(1);
    m_tabView->addTab(m_ftpView, QString());

    m_cancelButton = new QPushButton(this);
    m_okButton = new QPushButton(this);
    m_okButton->setDefault(true);
    connect(m_cancelButton, &QPushButton::clicked, this, &ZTVideoUploadSettingController::actionForCancel);
    connect(m_okButton, &QPushButton::clicked, this, &ZTVideoUploadSettingController::actionForSure);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(m_tabView, 1);
    layout->addLayout(buttons);
    setMinimumSize(520, 380);
}

void ZTVideoUploadSettingController::windowDidLoad()
{
    initYouTubeView();
    initFTPView();
    changeLanguageText();
    // Done last, when both tabs exist. An index other than 1, such as -1 or 7, opens the video
    // site tab.
    m_tabView->setCurrentIndex(m_tabIndexForAwake == 1 ? 1 : 0);
}

void ZTVideoUploadSettingController::initYouTubeView()
{
    // The site's own upload page, when one is set up.
    const QString uploadPage = VideoSiteSettings::uploadPageUrl();
    if (!uploadPage.isEmpty()) {
        m_uploadPageLink = new ZTURLField(text("Upload:JumpToYouTubeUpload"), uploadPage, m_youTubeView);
        // Position 0 puts the link above the account box. The cast relies on buildLayout having
        // given this view a QVBoxLayout.
        static_cast<QVBoxLayout*>(m_youTubeView->layout())->insertWidget(0, m_uploadPageLink, 0, Qt::AlignLeft);
    }

    const QVariantMap account = CommUpload::getYouTubeAccountInfo();
    const QString email = account.value(QStringLiteral("email")).toString();
    if (!email.isEmpty()) {
        setYouTubeAccountState(true);
        m_emailLabel->setText(email);
        m_nameLabel->setText(account.value(QStringLiteral("name")).toString());
        m_accountPicture->clear();
        if (account.contains(QStringLiteral("picture_data")))
            loadAccountPicture(account.value(QStringLiteral("picture_url")).toString());
    } else {
        setYouTubeAccountState(false);
    }

    m_showInfoSwitch->setChecked(AppSettings::getYoutubeShowVideoInfoBeforeUpload());
    m_openPageSwitch->setChecked(AppSettings::getYoutbubeOpenURLAfterUpload());

    m_logOut->setTitleColor(QColor(0, 0, 255), 0);
    m_logOut->setTitleColor(QColor::fromRgbF(0, 0, 1, 0.667f), 1);
    m_logOut->setTitleColor(QColor(0, 0, 255), 2);
}

// Fetches on the global queue, because get returns only with the finished response, and shows the
// picture on the main queue. A refused address, a failed request or a status other than 200 leaves
// the label empty. A picture that arrives after a log-out goes into the hidden label and is not
// seen.
void ZTVideoUploadSettingController::loadAccountPicture(const QString& address)
{
    if (!platform::HttpClient::isAllowedUrl(address))
        return;
    // Guarded, since the sheet and its label may be destroyed before the download ends; the
    // pointer is tested on the main queue, where widgets are used.
    QPointer<QLabel> view = m_accountPicture;
    platform::GlobalQueue::async([address, view] {
        platform::HttpClient::Options options;
        options.maxBodyBytes = kMaxPictureBytes;
        const auto response = platform::HttpClient::get(address, options);
        if (!response.ok || response.status != 200)
            return;
        // The worker handles a QImage only; the QPixmap is made on the main queue because pixmaps
        // belong to the GUI thread.
        const QImage picture = circleImage(QImage::fromData(response.body), kAccountPictureSize);
        platform::MainQueue::async([view, picture] {
            if (view)
                view->setPixmap(QPixmap::fromImage(picture));
        });
    });
}

void ZTVideoUploadSettingController::setYouTubeAccountState(bool shown)
{
    m_accountPicture->setVisible(shown);
    m_emailLabel->setVisible(shown);
    m_nameLabel->setVisible(shown);
    m_logOut->setVisible(shown);
    m_notSignedInLabel->setVisible(!shown);
}

// Takes effect at once: closeWithCode does not deal with the account, so Cancel does not undo a
// log-out.
void ZTVideoUploadSettingController::actionForYoutubeLogOut()
{
    CommUpload::cleanYouTubeAccountInfo();
    setYouTubeAccountState(false);
}

void ZTVideoUploadSettingController::initFTPView()
{
    m_hostField->setText(ZTFTPUploadEntity::getHostName());
    m_portField->setText(QString::number(ZTFTPUploadEntity::getPort()));
    const QString user = ZTUploadEntity::getUserName();
    m_userNameField->setText(user);
    m_remoteFolderField->setText(ZTFTPUploadEntity::getRemoteFolderPath());
    // An anonymous login shows no user name and no password, and OK stores
    // it without one.
    const bool anonymous = user.isEmpty() || user == QLatin1String("anonymous");
    // Setting m_savePassword here keeps the keyring's answer out of the field and makes OK store
    // the field as it stands. With a stored user "anonymous" and no edits, OK therefore saves an
    // empty user name and an empty password, which removes the stored one.
    if (anonymous) {
        m_userNameField->setText(QString());
        m_passwordField->setText(QString());
        m_savePassword = true;
    }
    // textChanged also fires for setText, so m_fillingPassword tells the program's own filling
    // from the user's typing. Only typing may mark the password for saving.
    connect(m_passwordField, &QLineEdit::textChanged, this, [this] {
        if (!m_fillingPassword)
            m_savePassword = true;
    });
    // Asked also for an anonymous login: the answer tells whether a keyring
    // keeps the password.
    QPointer<ZTVideoUploadSettingController> self(this);
    // The answer can come after the user has typed, and then the typed text stays. If OK comes
    // before the answer, the field is still blank but m_savePassword is unset unless the user
    // typed or the login is anonymous, so the blank does not overwrite the stored password.
    ZTFTPUploadEntity::readPassword([self, anonymous](const ZTFTPUploadEntity::StoredPassword& stored) {
        if (!self)
            return;
        self->m_passwordAnswered = true;
        if (!self->m_savePassword) {
            self->m_fillingPassword = true;
            self->m_passwordField->setText(stored.password);
            self->m_fillingPassword = false;
        }
        self->m_sessionOnlyNote->setVisible(!stored.kept);
        // An anonymous login uses no password, so an unreadable one is not worth a warning there.
        self->m_unreadableNote->setVisible(!anonymous
                                           && stored.state == platform::SecretStore::ReadState::Unreadable);
    });
}

void ZTVideoUploadSettingController::changeLanguageText()
{
    setWindowTitle(text("Upload:UploadSetting"));
    m_tabView->setTabText(0, text("Upload:YouTubeTab"));
    m_tabView->setTabText(1, text("Upload:FTPTab"));
    m_accountBox->setTitle(text("Upload:Account"));
    m_openPageSwitch->setText(text("Upload:YouTubeOpenURLAfterUpload"));
    m_showInfoSwitch->setText(text("Upload:YouTubeSetVideoInfoBeforeUpload"));
    m_logOut->setText(text("Upload:LogOut"));
    // Measured after the text is set, because the width follows the translated word: a text 60
    // pixels wide gives a button of 72.
    m_logOut->setFixedWidth(m_logOut->fontMetrics().horizontalAdvance(m_logOut->text()) + 12);
    m_notSignedInLabel->setText(text("Upload:NotSignedIn"));
    m_ftpBox->setTitle(text("Upload:FTPServer"));
    m_hostLabel->setText(text("Upload:HostName"));
    m_portLabel->setText(text("Upload:Port"));
    m_userNameLabel->setText(text("Upload:UserName"));
    m_passwordLabel->setText(text("Upload:Password"));
    m_remoteFolderLabel->setText(text("Upload:RemoteFolder"));
    m_hostHelp->setToolTip(text("Upload:FTPHostTip"));
    m_portHelp->setToolTip(text("Upload:FTPPortTip"));
    m_userNameHelp->setToolTip(text("Upload:FTPUserNameTip"));
    m_passwordHelp->setToolTip(text("Upload:FTPPasswordTip"));
    m_remoteFolderHelp->setToolTip(text("Upload:FTPRemoteFolderTip"));
    m_sessionOnlyNote->setText(text("Upload:PasswordForSessionOnly"));
    m_unreadableNote->setText(text("Upload:PasswordUnreadable"));
    m_cancelButton->setText(text("Button:Cancel"));
    m_okButton->setText(text("Button:OK"));
}

void ZTVideoUploadSettingController::closeWithCode(int code)
{
    if (m_closing)
        return;
    // Set before anything is stored or closed and not cleared here, so a second click, or a reject
    // while the sheet is closing, neither stores again nor changes the result.
    m_closing = true;
    if (code == 1) {
        AppSettings::setYoututbeShowVideoInfoBeforeUpload(m_showInfoSwitch->isChecked());
        AppSettings::setYoututbeOpenURLAfterUpload(m_openPageSwitch->isChecked());
        ZTFTPUploadEntity::setHostName(m_hostField->text());
        ZTFTPUploadEntity::setPort(leadingInteger(m_portField->text()));
        ZTUploadEntity::setUserName(m_userNameField->text());
        // An untouched password is not written back. This matters when the keyring could not be
        // read: the field then does not show the stored password, and saving it would replace one
        // the user never saw.
        if (m_savePassword)
            savePassword();
        ZTFTPUploadEntity::setRemoteFolderPath(m_remoteFolderField->text());
    }
    const int result = code == 1 ? kReturnOK : kReturnCancel;
    setResult(result);
    // done() emits finished(result) as it hides the sheet; the other branch hides it without that
    // signal and leaves the code in result().
    if (m_superModalWindow)
        done(result);
    else
        hide();
    close();
}

void ZTVideoUploadSettingController::savePassword()
{
    const QString password = m_passwordField->text();
    // A sheet that said no keyring keeps the password has told the user already.
    const bool toldSessionOnly = m_passwordAnswered && !m_sessionOnlyNote->isHidden();
    // An empty refusal handler silences the callback below, so the user is not told the same thing
    // twice.
    KeyringRefusal refusal = toldSessionOnly ? KeyringRefusal() : m_keyringRefusal;
    // The callback runs after the keyring's queue has finished, when the sheet may be gone. It
    // therefore holds copies of the handler and of whether this was a removal, and does not
    // capture the sheet.
    ZTFTPUploadEntity::savePassword(password, [refusal, removed = password.isEmpty()](bool saved) {
        if (saved || !refusal)
            return;
        refusal(text(removed ? "Upload:PasswordNotRemovedHeading" : "Upload:PasswordNotSavedHeading"),
                text(removed ? "Upload:PasswordNotRemoved" : "Upload:PasswordNotSaved"));
    });
}

// Escape and the close button arrive here and leave the stored settings as they were, ending with
// kReturnCancel rather than QDialog's own code.
void ZTVideoUploadSettingController::reject()
{
    actionForCancel();
}
