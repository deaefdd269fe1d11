#include "app/WindowGalleryPages.h"

#include "region/FullScreenWindow.h"
#include "region/SelectRegionPanelView.h"
#include "region/ZTShowRecordSettingsAlert.h"
#include "shared/ToolScreen.h"

namespace app::WindowGallery {
namespace {

// The region overlay over the first display with a locked selection, its
// size bubble and its size panel.
std::unique_ptr<QWidget> regionOverlay()
{
    const auto first = ToolScreen::getScreenInfoWithScreen(ToolScreen::getFirstScreen());
    const QRectF frame = first ? first->GetScreenFrame() : QRectF(0, 0, 1440, 900);
    auto overlay = std::make_unique<FullScreenWindow>(frame);
    overlay->setLastSelectRegion(QRectF(frame.width() * 0.3, frame.height() * 0.3, 640, 360));
    return overlay;
}

// The size panel alone, filled for a 640 by 360 selection.
std::unique_ptr<QWidget> regionSizePanel()
{
    auto holder = std::make_unique<QWidget>();
    SelectRegionPanelView* panel = SelectRegionPanelView::loadFromNib(holder.get());
    panel->setDisplaySize(QSizeF(1920, 1080));
    panel->updateUIWithRegion(QRectF(320, 240, 640, 360));
    panel->move(0, 0);
    panel->show();
    holder->setFixedSize(panel->size());
    return holder;
}

} // namespace

Pages regionPages()
{
    return {
        {QStringLiteral("region-overlay"), regionOverlay},
        {QStringLiteral("region-size-panel"), regionSizePanel},
        {QStringLiteral("ready-to-record-sheet"), [] { return std::make_unique<ZTShowRecordSettingsAlert>(); }},
    };
}

} // namespace app::WindowGallery
