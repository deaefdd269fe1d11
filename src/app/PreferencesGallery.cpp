/*
 * Builds sample widgets for the preferences, about and update windows. The page table pairs names
 * with functions, so a widget is made only when its function is called, and the caller then owns
 * it. The about page briefly swaps the process-wide application information during construction.
 */
#include "app/WindowGalleryPages.h"

#include "app/about/AboutWindowController.h"
#include "app/about/UpdatesWindowController.h"
#include "app/preferences/MainPrefrencesWindowController.h"
#include "shared/ZTCommonUtils.h"

namespace app::WindowGallery {
namespace {

// The sheet filled from the settings, showing one tab.
std::unique_ptr<QWidget> preferencesOnTab(int tab)
{
    auto sheet = std::make_unique<MainPrefrencesWindowController>(nullptr, nullptr);
    // The wanted tab is set before the load and tab-change steps, which are called directly
    // because this function doesn't open the sheet.
    sheet->setOpenAndShowIndex(tab);
    sheet->windowDidLoad();
    sheet->delayChangeTabView();
    return sheet;
}

// With a product page, as a configured copy shows it; the process's own
// record is given back at once.
std::unique_ptr<QWidget> aboutWindow()
{
    const CommAppInfo own = ZTCommonUtils::appInfo();
    CommAppInfo sample = own;
    sample.urlProduct = QStringLiteral("https://reelwright.example/");
    ZTCommonUtils::setAppInfo(sample);
    // Must be constructed between the two setAppInfo calls; anything read later comes from the
    // process's own record.
    auto about = std::make_unique<AboutWindowController>();
    ZTCommonUtils::setAppInfo(own);
    return about;
}

std::unique_ptr<QWidget> newVersionWindow()
{
    // Filled in by hand, so the window gets its details without an update check here.
    CommUpdateResult update;
    update.status = CommUpdateResult::Status::UpdateAvailable;
    update.appID = 2920;
    update.version = QStringLiteral("1.2.0");
    update.updateSize = QStringLiteral("14 MB");
    update.downloadURL = QStringLiteral("https://reelwright.example/download");
    update.changeLog = QStringLiteral("• Recordings of a region follow a moving window\n"
                                      "• The microphone track is merged twice as fast\n"
                                      "• Fixed: the countdown could hide behind full-screen windows");
    return std::make_unique<UpdatesWindowController>(update);
}

} // namespace

Pages preferencesPages()
{
    // Names and tab indexes must stay paired: preferences-hotkeys passes 2 to setOpenAndShowIndex.
    return {
        {QStringLiteral("preferences-general"), [] { return preferencesOnTab(0); }},
        {QStringLiteral("preferences-recording"), [] { return preferencesOnTab(1); }},
        {QStringLiteral("preferences-hotkeys"), [] { return preferencesOnTab(2); }},
        {QStringLiteral("about-window"), [] { return aboutWindow(); }},
        {QStringLiteral("new-version-window"), [] { return newVersionWindow(); }},
    };
}

} // namespace app::WindowGallery
