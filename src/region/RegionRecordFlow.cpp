/*
 * Picks the starting rectangle for a display, builds and shows the overlay there, and stores what
 * the user confirmed. Overloads without a manager use the shared LastSelectRegionManager, and the
 * overload with two functions wraps them in a HandlerDelegate around the other openOverlay. No
 * state is kept here between calls.
 */
#include "region/RegionRecordFlow.h"

#include "platform/WindowList.h"
#include "region/FullScreenWindow.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/ShowUI.h"
#include "shared/ToolScreen.h"

#include <QPointer>
#include <QTimer>

namespace RegionRecordFlow {
namespace {

// A delegate made of two functions, owned by the overlay it answers for.
class HandlerDelegate : public QObject, public FullScreenWindowDelegate {
public:
    // The owner becomes the QObject parent, so Qt deletes this object, and whatever the two
    // functions captured, together with the overlay.
    HandlerDelegate(QObject* owner, SelectedHandler onSelected, CancelledHandler onCancelled)
        : QObject(owner)
        , m_onSelected(std::move(onSelected))
        , m_onCancelled(std::move(onCancelled))
    {
    }
    void selectRegionWindow(FullScreenWindow* window, const QRectF& rect) override
    {
        // Either function may be empty; calling an empty std::function would throw.
        if (m_onSelected)
            m_onSelected(window, rect);
    }
    void didCancelSelectRegion(FullScreenWindow* window) override
    {
        if (m_onCancelled)
            m_onCancelled(window);
    }

private:
    SelectedHandler m_onSelected;
    CancelledHandler m_onCancelled;
};

} // namespace

QRectF initialRegion(const std::optional<ScreenInfo>& display)
{
    return initialRegion(LastSelectRegionManager::sharedInstance(), display);
}

QRectF initialRegion(const LastSelectRegionManager& manager, const std::optional<ScreenInfo>& display)
{
    const QRectF remembered = manager.lastSelectRegion(display);
    // One zero side is enough to count as nothing remembered: 300 by 0 goes on to the fallback
    // below.
    if (remembered.width() != 0 && remembered.height() != 0)
        return remembered;
    const auto first = ToolScreen::getFirstScreen();
    // The older setting names no display, so it is used for the first display alone.
    if (display && first && display->GetDisplayID() == first->displayId)
        return AppSettings::lastSelectedRecordRegion();
    return QRectF();
}

FullScreenWindow* openOverlay(const ScreenInfo& display, const QRectF& initialRect,
                              FullScreenWindowDelegate* delegate, int showDelayMs)
{
    const QList<platform::WindowDescription> windows = platform::WindowList::onScreenWindows();
    // A stored description may be older than the display's present mode.
    const auto present = ToolScreen::getScreenWithWindowDisplayId(display.GetDisplayID());
    auto* overlay = new FullScreenWindow(present ? present->frame : display.GetScreenFrame());
    overlay->setWindowInfos(windows);
    overlay->setRegionDelegate(delegate);
    overlay->setLastSelectRegion(initialRect);
    // Negative delays count as zero and show the overlay before this function returns.
    if (showDelayMs <= 0) {
        overlay->makeKeyAndOrderFront();
    } else {
        // The creator may drop the overlay before it is shown.
        QTimer::singleShot(showDelayMs, overlay, [guard = QPointer<FullScreenWindow>(overlay)] {
            if (guard)
                guard->makeKeyAndOrderFront();
        });
    }
    return overlay;
}

FullScreenWindow* openOverlay(const ScreenInfo& display, const QRectF& initialRect, SelectedHandler onSelected,
                              CancelledHandler onCancelled, int showDelayMs)
{
    // The handler delegate needs the overlay as its parent, so the overlay is made first, without
    // a delegate, and gets it on the next line.
    FullScreenWindow* overlay = openOverlay(display, initialRect, nullptr, showDelayMs);
    overlay->setRegionDelegate(new HandlerDelegate(overlay, std::move(onSelected), std::move(onCancelled)));
    return overlay;
}

void rememberRegion(const QRectF& rect, const std::optional<ScreenInfo>& display)
{
    rememberRegion(LastSelectRegionManager::sharedInstance(), rect, display);
}

void rememberRegion(LastSelectRegionManager& manager, const QRectF& rect, const std::optional<ScreenInfo>& display)
{
    manager.addSelectRegion(rect, display ? display : ToolScreen::getMainScreenInfo());
    // A failed save is reported to the user but not returned, so callers go on as if it had
    // worked.
    if (!manager.save())
        ShowUI::showErrorMessage(Lang::LangWithKeys(QStringLiteral("Record:RegionsNotSaved")),
                                 Lang::LangWithKeys(QStringLiteral("Record:RegionsNotSavedHeading")), nullptr);
}

} // namespace RegionRecordFlow
