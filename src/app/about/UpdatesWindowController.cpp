/*
 * Takes a found update from the check to the user's answer. The two start methods hand CommUpdate
 * a callback whose result goes to showNewVersion; that makes the window, opens it without blocking
 * and leaves it to delete itself. The constructor fills the controls from the result and connects
 * the buttons, whose handlers work on the stored copy and then end the dialog.
 */
#include "app/about/UpdatesWindowController.h"

#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/CommUtils.h"
#include "shared/Lang.h"
#include "shared/controls/DesktopOpen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

// m_update is a copy of the result because open() returns at once and the buttons are pressed
// after the check's callback has ended.
UpdatesWindowController::UpdatesWindowController(const CommUpdateResult& update, QWidget* parent)
    : QDialog(parent)
    , m_update(update)
{
    setObjectName(QStringLiteral("UpdatesWindowController"));
    setWindowTitle(Lang::LangWithKeys(QStringLiteral("Comm:Updates")));

    auto* icon = new QLabel(this);
    icon->setFixedSize(64, 64);
    const QString logo = AppSettings::AppLogo();
    // The pixmap is asked for at the screen's ratio: at 2.0 the label of 64 gets 128 pixels and
    // stays sharp. Without a logo the label keeps its space, empty.
    if (!logo.isEmpty())
        icon->setPixmap(QIcon(logo).pixmap(QSize(64, 64), devicePixelRatioF()));

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("m_message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    QFont heading = m_message->font();
    heading.setBold(true);
    m_message->setFont(heading);
    // The language text carries placeholders. The line break works because the label shows plain
    // text; rich text would fold it into a space.
    m_message->setText(Lang::LangWithKeys(QStringLiteral("Updates:NewVersion"))
                           .replace(QStringLiteral("[#AppName#]"), AppSettings::AppName())
                           .replace(QStringLiteral("[#NewLine#]"), QStringLiteral("\n")));

    // The feed's own version text and size, as it gives them.
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("m_version"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setStyleSheet(QStringLiteral("color: #5b616b;"));
    QStringList facts;
    // Empty parts are left out so that no lone separator shows: "2.1" and "35 MB" are joined,
    // "2.1" alone stays "2.1", and with neither the label is hidden.
    for (const QString& fact : {update.version, update.updateSize})
        if (!fact.isEmpty())
            facts << fact;
    m_version->setText(facts.join(QStringLiteral("  ·  ")));
    m_version->setVisible(!facts.isEmpty());

    m_changeLog = new QTextEdit(this);
    m_changeLog->setObjectName(QStringLiteral("m_changeLog"));
    m_changeLog->setReadOnly(true);
    m_changeLog->setAcceptRichText(false);
    m_changeLog->setPlainText(update.changeLog);
    m_changeLog->setMinimumHeight(120);

    m_dontShowAgain = new QCheckBox(Lang::LangWithKeys(QStringLiteral("Comm:DontShowAgain")), this);
    m_dontShowAgain->setObjectName(QStringLiteral("m_dontShowAgain"));
    m_dontShowAgain->adjustSize();
    m_btnNo = new QPushButton(Lang::LangWithKeys(QStringLiteral("Button:No")), this);
    m_btnNo->setObjectName(QStringLiteral("m_btnNo"));
    m_btnYes = new QPushButton(Lang::LangWithKeys(QStringLiteral("Button:Yes")), this);
    m_btnYes->setObjectName(QStringLiteral("m_btnYes"));
    m_btnYes->setDefault(true);
    for (QPushButton* button : {m_btnNo, m_btnYes})
        button->setMinimumWidth(88);
    connect(m_btnYes, &QPushButton::clicked, this, &UpdatesWindowController::actionForYes);
    connect(m_btnNo, &QPushButton::clicked, this, &UpdatesWindowController::actionForNo);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    text->addWidget(m_message);
    text->addWidget(m_version);
    text->addSpacing(4);
    text->addWidget(m_changeLog, 1);
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_dontShowAgain);
    buttons->addStretch(1);
    buttons->addWidget(m_btnNo);
    buttons->addWidget(m_btnYes);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    resize(520, 320);
}

// StrictMode makes a malformed address an invalid QUrl instead of a repaired guess. The dialog
// ends as accepted even when nothing was opened.
void UpdatesWindowController::actionForYes()
{
    // Only a web page is opened: the feed may name anything.
    const QUrl address(m_update.downloadURL, QUrl::StrictMode);
    if (CommUtils::isWebAddress(address))
        DesktopOpen::openAddress(address.toString(), parentWidget());
    else
        CommLog::W(QStringLiteral("The update's download address is no web address and was not opened: %1")
                       .arg(m_update.downloadURL));
    done(QDialog::Accepted);
}

void UpdatesWindowController::actionForNo()
{
    // Unchecked writes 0, which replaces an ID stored earlier, so No without the check mark also
    // drops an older skip.
    AppSettings::setUpdateSkipVersionID(m_dontShowAgain->isChecked() ? int(m_update.appID) : 0);
    done(QDialog::Rejected);
}

UpdatesWindowController* UpdatesWindowController::showNewVersion(const CommUpdateResult& update, QWidget* mainWindow)
{
    auto* window = new UpdatesWindowController(update, mainWindow);
    // deleteLater waits for the event loop, so a handler that calls done() still finishes on a
    // living object. The returned pointer is good only until the window has closed.
    connect(window, &QDialog::finished, window, &QObject::deleteLater);
    window->open();
    return window;
}

void UpdatesWindowController::startSilentCheck(QWidget* mainWindow)
{
    // The result may come after the main window is gone; the guarded pointer is then null and the
    // new window opens without a parent. The status is not tested here, unlike in startCheck.
    const QPointer<QWidget> parent(mainWindow);
    CommUpdate::checkSilent([parent](const CommUpdateResult& update) { showNewVersion(update, parent); });
}

void UpdatesWindowController::startCheck(QWidget* mainWindow)
{
    const QPointer<QWidget> parent(mainWindow);
    CommUpdate::check([parent](const CommUpdateResult& update) {
        if (update.status == CommUpdateResult::Status::UpdateAvailable)
            showNewVersion(update, parent);
    });
}
