#include "app/about/AboutWindowController.h"

#include "shared/AppSettings.h"
#include "shared/CommProductInfo.h"
#include "shared/Lang.h"
#include "shared/ToolString.h"
#include "shared/ZTCommonUtils.h"
#include "shared/ZTCustomVersionManager.h"
#include "shared/controls/DesktopOpen.h"
#include "shared/controls/TextViewURLMatch.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

constexpr int kTextLeft = 148;
// What remains right of the icon column, less a right margin of 28 that matches the icon's left
// one.
constexpr int kTextWidth = AboutWindowController::kWidth - kTextLeft - 28;

// The scale is relative to the font the label starts with: from 10 points, 1.6 gives 16. The
// parent owns the label.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& frame, double pointScale, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(frame);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointScale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

AboutWindowController::AboutWindowController(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutWindowController"));

    m_IconImage = new QLabel(this);
    m_IconImage->setObjectName(QStringLiteral("m_IconImage"));
    m_IconImage->setGeometry(28, 32, 96, 96);
    const QString logo = AppSettings::AppLogo();
    // With no logo the space stays blank. The ratio asks for a sharp picture on dense displays: 96
    // points at a ratio of 2 are 192 pixels.
    if (!logo.isEmpty())
        m_IconImage->setPixmap(QIcon(logo).pixmap(QSize(96, 96), devicePixelRatioF()));

    m_labelAppName = makeLabel(this, "m_labelAppName", QRect(kTextLeft, 28, kTextWidth, 30), 1.6, true);
    m_labelVersion = makeLabel(this, "m_labelVersion", QRect(kTextLeft, 62, kTextWidth, 20), 1.0, false);
    m_labelCopyright = makeLabel(this, "m_labelCopyright", QRect(kTextLeft, 88, kTextWidth, 20), 0.9, false);
    m_labelCopyright->setStyleSheet(QStringLiteral("color: #5b616b;"));

    m_URLHomePageScrollView = new QWidget(this);
    m_URLHomePageScrollView->setObjectName(QStringLiteral("m_URLHomePageScrollView"));
    // Starts 4 to the left of the labels and is 4 wider, so the right edges agree while the text
    // document's default margin of 4 brings its text into line with theirs.
    m_URLHomePageScrollView->setGeometry(kTextLeft - 4, 114, kTextWidth + 4, 62);
    m_labelURLHomePage = new QTextBrowser(m_URLHomePageScrollView);
    m_labelURLHomePage->setObjectName(QStringLiteral("m_labelURLHomePage"));
    // The browser would otherwise try to load a clicked address as its own page; anchorClicked is
    // still sent and leads to openLink.
    m_labelURLHomePage->setOpenLinks(false);
    m_labelURLHomePage->setFrameShape(QFrame::NoFrame);
    m_labelURLHomePage->viewport()->setAutoFillBackground(false);
    m_labelURLHomePage->setAttribute(Qt::WA_TranslucentBackground);
    m_labelURLHomePage->setPlainText(QString()); // the layout's text
    connect(m_labelURLHomePage, &QTextBrowser::anchorClicked, this, &AboutWindowController::openLink);
    auto* scrollLayout = new QVBoxLayout(m_URLHomePageScrollView);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    scrollLayout->addWidget(m_labelURLHomePage);

    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Placed from the bottom right corner: 24 from the right edge and 20 from the bottom, for a
    // button of 96 by 30.
    btnClose->setGeometry(kWidth - 24 - 96, kHeight - 20 - 30, 96, 30);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &AboutWindowController::onClose);

    // Has to come last, as it writes to the labels, the text area and the button made above.
    windowDidLoad();
}

void AboutWindowController::windowDidLoad()
{
    setFixedSize(kWidth, kHeight);
    update();

    m_labelAppName->setText(AppSettings::AppName());
    m_labelVersion->setText(AppSettings::AppVersion());
    const CommProductInfo product = CommProductInfo::getInfoWithProductID(
        AppSettings::appID(), AppSettings::ClientLanguage(), AppSettings::getChannelProviderID());

    if (ToolString::isSuperString(AppSettings::getChannelProviderID(), QStringLiteral("vol-"))) {
        m_labelCopyright->hide();
        if (const ZTCustomVersionManager* custom = ZTCustomVersionManager::manager()) {
            // One call with three arguments fills the places in a single pass, so a "%2" inside a
            // company name would not be replaced.
            const QString about = QStringLiteral("%1\n%2\n\n%3")
                                      .arg(custom->companyNameWithLang(AppSettings::ClientLanguage()),
                                           AppSettings::customEditionAboutInfo(), custom->companyURL());
            QFont font = m_labelURLHomePage->font();
            font.setPointSizeF(10);
            m_labelURLHomePage->setFont(font);
            m_labelURLHomePage->clear();
            m_labelURLHomePage->setPlainText(about);
            // Into the hidden copyright's place.
            const int shift = m_labelCopyright->height();
            const QRect frame = m_URLHomePageScrollView->geometry();
            // With a shift of 20 the area moves from y = 114 to 94 and grows from 62 to 102, so
            // its bottom edge goes from 176 down to 196.
            m_URLHomePageScrollView->setGeometry(frame.x(), frame.y() - shift, frame.width(), frame.height() + 2 * shift);
        }
    } else {
        m_labelCopyright->show();
        m_labelURLHomePage->setPlainText(ZTCommonUtils::appInfo().urlProduct);
    }

    // Runs after both branches, because setting plain text later would replace the document
    // together with any link formatting.
    matchURLTextStorage(m_labelURLHomePage);
    m_labelCopyright->setText(product.copyright);

    setWindowTitle(Lang::LangWithKeys(QStringLiteral("Comm:About")));
    btnClose->setText(Lang::LangWithKeys(QStringLiteral("Button:Close")));
    btnClose->setFocus();
}

void AboutWindowController::onClose() { done(QDialog::Accepted); }

void AboutWindowController::openLink(const QUrl& url) { DesktopOpen::openAddress(url.toString(), this); }

void AboutWindowController::runAboutSheet(QWidget* mainWindow)
{
    // exec runs an event loop of its own, in which the main window can be destroyed and take the
    // dialog with it. The guarded pointer is then null and the dialog is not deleted twice.
    QPointer<AboutWindowController> about = new AboutWindowController(mainWindow);
    // Without a main window there is nothing to attach to, so the dialog blocks the whole
    // application instead.
    about->setWindowModality(mainWindow ? Qt::WindowModal : Qt::ApplicationModal);
    about->exec();
    if (about) {
        about->hide();
        delete about;
    }
}
