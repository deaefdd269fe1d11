#include "app/preferences/ClickEffectSheet.h"

#include "shared/CommLog.h"

namespace ClickEffectSheet {

bool runOnWindow(QWidget*)
{
    // The region subsystem's MouseHotSpotPanel is run here once it is part
    // of the program.
    CommLog::W(QStringLiteral("the click-effect settings are not available"));
    return false;
}

} // namespace ClickEffectSheet
