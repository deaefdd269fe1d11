/*
 * Runs a click-effect panel made on the stack, which is destroyed on return.
 */
#include "app/preferences/ClickEffectSheet.h"

#include "region/MouseHotSpotPanel.h"

namespace ClickEffectSheet {

bool runOnWindow(QWidget* mainWindow)
{
    MouseHotSpotPanel sheet(mainWindow);
    sheet.runSheetModalForWindow(mainWindow);
    return true;
}

} // namespace ClickEffectSheet
