/*
 * Checks what the about window and the new-version window show and what their buttons and links
 * do. The about tests put the program's details, the provider ID or a custom edition's file in
 * place first and build the window afterwards, because the window is handed none of them. The
 * new-version tests pass a made-up update to the window instead and read the skipped version back
 * from the settings. Wherever a link or button could open an address, an object registered as the
 * desktop's URL handler records it, so no browser starts.
 */
#include "app/about/AboutWindowController.h"
#include "app/about/UpdatesWindowController.h"
#include "shared/AppSettings.h"
#include "shared/CommProductInfo.h"
#include "shared/Lang.h"
#include "shared/ZTCommonUtils.h"
#include "shared/ZTCustomVersionManager.h"
#include "shared/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

// Catches what the program asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls()
    {
        // Qt calls the handler by its name as a string, so "open" has to stay a slot of a Q_OBJECT
        // class: renaming it would still compile and then catch nothing. There is one handler per
        // scheme in the whole process, so two of these objects must not be alive at once.
        for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedUrls() override
    {
        // The list must match the constructor's, or a scheme left out here would keep its
        // registration after the test that made it.
        for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Whether the text view's text has a link to that address.
bool hasLink(QTextBrowser* view, const QString& address)
{
    // The address sits in the character format of a text fragment, not in the plain text, so an
    // address shown without being a link is not found. The comparison is exact, down to a final
    // slash.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == address)
                return true;
    return false;
}

CommUpdateResult sampleUpdate(const QString& downloadURL)
{
    CommUpdateResult update;
    update.status = CommUpdateResult::Status::UpdateAvailable;
    // This ID is what the skip setting must hold once the user asks not to see the version again.
    update.appID = 2915;
    update.version = QStringLiteral("1.1.0");
    update.updateSize = QStringLiteral("12 MB");
    update.changeLog = QStringLiteral("One\nTwo");
    update.downloadURL = downloadURL;
    return update;
}

} // namespace

TEST(AboutWindow, ItShowsNameVersionCopyrightAndTheProductLink)
{
    CommAppInfo info;
    info.urlProduct = QStringLiteral("https://reelwright.example/product");
    ZTCommonUtils::setAppInfo(info);
    AboutWindowController about;
    EXPECT_EQ(about.size(), QSize(AboutWindowController::kWidth, AboutWindowController::kHeight));
    EXPECT_EQ(about.labelAppName()->text(), AppSettings::AppName());
    EXPECT_EQ(about.labelVersion()->text(), QStringLiteral("v1.0.0 (Build 12/01/2017)"));
    // The window is never shown, so isVisible() would be false for every label. isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(about.labelCopyright()->isHidden());
    EXPECT_EQ(about.labelCopyright()->text(), CommProductInfo::getInfoWithProductID(0, {}, {}).copyright);
    EXPECT_EQ(about.labelURLHomePage()->toPlainText(), info.urlProduct);
    EXPECT_TRUE(hasLink(about.labelURLHomePage(), info.urlProduct));
    EXPECT_EQ(about.windowTitle(), Lang::LangWithKeys(QStringLiteral("Comm:About")));
    EXPECT_EQ(about.closeButton()->text(), Lang::LangWithKeys(QStringLiteral("Button:Close")));

    OpenedUrls opened;
    // Emitting the signal spares the test from finding the link's place in the layout. The
    // connected code runs within the emit, so the list can be checked on the next line.
    emit about.labelURLHomePage()->anchorClicked(QUrl(info.urlProduct));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(info.urlProduct)});
}

TEST(AboutWindow, ACustomEditionWithoutItsFileHidesTheCopyrightAndKeepsTheLayoutText)
{
    AppSettings::setChannelProviderID(QStringLiteral("vol-dealer"));
    CommAppInfo info;
    info.urlProduct = QStringLiteral("https://reelwright.example/product");
    ZTCommonUtils::setAppInfo(info);
    AboutWindowController about;
    EXPECT_TRUE(about.labelCopyright()->isHidden());
    EXPECT_FALSE(about.labelCopyright()->text().isEmpty()); // set all the same
    // The product address set above does not appear: with a dealer's provider ID and no edition
    // loaded, the link's place stays empty.
    EXPECT_TRUE(about.labelURLHomePage()->toPlainText().isEmpty());
}

TEST(AboutWindow, ACustomEditionShowsItsCompanyInTheCopyrightsPlace)
{
    // This window has to be built before the edition is loaded and the provider ID set, or it
    // would have the moved layout too and give nothing to compare with.
    AboutWindowController plain; // where the link sits in a copy of our own
    const QRect normal = plain.urlHomePageScrollView()->geometry();

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("CustomVersion.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Custom><Configure AppType=\"vol-dealer\" URL=\"https://dealer.example/\"/>"
               "<English AppName=\"Dealer Recorder\" CompanyName=\"Dealer Ltd.\"/></Custom>");
    // Closing writes out what QFile still buffers, so the loader reads the whole document.
    file.close();
    // The returned edition is only checked, not passed on: the window finds it by itself. The
    // file's AppType and the provider ID set next are the same string.
    ASSERT_NE(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(file.fileName()), nullptr);
    AppSettings::setChannelProviderID(QStringLiteral("vol-dealer"));

    AboutWindowController about;
    EXPECT_TRUE(about.labelCopyright()->isHidden());
    EXPECT_EQ(about.labelAppName()->text(), QStringLiteral("Dealer Recorder"));
    EXPECT_EQ(about.labelURLHomePage()->toPlainText(),
              QStringLiteral("Dealer Ltd.\n%1\n\nhttps://dealer.example/").arg(AppSettings::customEditionAboutInfo()));
    EXPECT_TRUE(hasLink(about.labelURLHomePage(), QStringLiteral("https://dealer.example/")));
    EXPECT_EQ(about.labelURLHomePage()->font().pointSizeF(), 10);
    // It takes the hidden copyright's place: one label's height up, and as much again below.
    const int shift = about.labelCopyright()->height();
    // With a label 20 high, a view at y 100 and 60 high goes to y 80 and becomes 100 high, so its
    // bottom edge moves from 160 to 180.
    EXPECT_EQ(about.urlHomePageScrollView()->geometry(),
              QRect(normal.x(), normal.y() - shift, normal.width(), normal.height() + 2 * shift));
}

TEST(AboutWindow, TheCloseButtonAndTheWindowsCloseBothEndTheModalRun)
{
    QWidget mainWindow;
    mainWindow.show();
    for (bool byButton : {true, false}) {
        // runAboutSheet returns only when the window has closed, so the closing is queued
        // beforehand and runs in the modal event loop.
        QTimer::singleShot(300, [byButton] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* about = qobject_cast<AboutWindowController*>(top)) {
                    if (byButton)
                        about->closeButton()->click();
                    else
                        about->close();
                }
        });
        QElapsedTimer timer;
        timer.start();
        AboutWindowController::runAboutSheet(&mainWindow);
        EXPECT_LT(timer.elapsed(), 5000) << byButton;
        // The window must be gone from its parent when the run returns, or each opening would
        // leave another one behind.
        EXPECT_EQ(mainWindow.findChildren<AboutWindowController*>().size(), 0) << byButton;
    }
}

TEST(NewVersionWindow, ItNamesTheProgramAndShowsTheChangeLog)
{
    UpdatesWindowController window(sampleUpdate(QStringLiteral("https://downloads.example/1.1.0")));
    const QString expected = Lang::LangWithKeys(QStringLiteral("Updates:NewVersion"))
                                 .replace(QStringLiteral("[#AppName#]"), AppSettings::AppName())
                                 .replace(QStringLiteral("[#NewLine#]"), QStringLiteral("\n"));
    EXPECT_EQ(window.messageLabel()->text(), expected);
    // Catches a placeholder in the language text that the two replacements above do not cover.
    EXPECT_FALSE(expected.contains(QLatin1String("[#")));
    EXPECT_EQ(window.changeLogView()->toPlainText(), QStringLiteral("One\nTwo"));
    EXPECT_EQ(window.yesButton()->text(), Lang::LangWithKeys(QStringLiteral("Button:Yes")));
    EXPECT_EQ(window.noButton()->text(), Lang::LangWithKeys(QStringLiteral("Button:No")));
    EXPECT_EQ(window.dontShowAgainBox()->text(), Lang::LangWithKeys(QStringLiteral("Comm:DontShowAgain")));
}

TEST(NewVersionWindow, YesOpensOnlyAWebAddress)
{
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://downloads.example/reelwright-1.1.0.tar.xz", true},
        {"http://downloads.example/page", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case starts the count at 0. It also handles file, javascript
        // and mailto, so a wrongly opened address of those kinds shows up as a count of 1.
        OpenedUrls opened;
        UpdatesWindowController window(sampleUpdate(QString::fromLatin1(c.address)));
        // Without this the window would count as not visible from the start, and the check after
        // the click would prove nothing. Yes closes the window even when the address is refused.
        window.show();
        window.yesButton()->click();
        EXPECT_FALSE(window.isVisible()) << c.address;
        EXPECT_EQ(opened.urls.size(), c.opened ? 1 : 0) << c.address;
        if (c.opened && !opened.urls.isEmpty())
            EXPECT_EQ(opened.urls.first(), QUrl(QString::fromLatin1(c.address)));
        EXPECT_EQ(AppSettings::UpdateSkipVersionID(), 0) << c.address;
    }
}

TEST(NewVersionWindow, NoSkipsTheVersionOnlyWhenAsked)
{
    {
        UpdatesWindowController window(sampleUpdate(QStringLiteral("https://downloads.example/")));
        window.dontShowAgainBox()->setChecked(true);
        window.noButton()->click();
        EXPECT_EQ(AppSettings::UpdateSkipVersionID(), 2915);
    }
    OpenedUrls opened;
    UpdatesWindowController window(sampleUpdate(QStringLiteral("https://downloads.example/")));
    window.noButton()->click();
    // The first part left 2915 in the settings, so a No without the tick must end with that
    // earlier skip cleared, not just leave the setting alone.
    EXPECT_EQ(AppSettings::UpdateSkipVersionID(), 0);
    EXPECT_TRUE(opened.urls.isEmpty());
}

#include "about_window_test.moc"
