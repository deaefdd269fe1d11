// The menus the engine offers to windows: built here, with the window code,
// so that the coordinator and the recorder kit themselves need no Widgets.
// Main thread only, as every menu.

#include "recording/RecordManager.h"
#include "recording/ZTAVRecorderKit.h"

#include <QMenu>

QMenu* RecordManager::cameraDevicesMenu()
{
    auto* menu = new QMenu(QString(""));
    for (const auto& device : ZTAVRecorderKit::usableCameraDevices())
        menu->addAction(device.localizedName);
    return menu;
}

QMenu* ZTAVRecorderKit::FPSMenu()
{
    auto* menu = new QMenu(QString(""));
    for (const QString& fps : FPSList()) {
        QAction* item = menu->addAction(fps);
        item->setShortcut(QKeySequence());
    }
    return menu;
}
