/*
 * Passes its two keys to BasicKVC and returns them by function, so callers need not spell them.
 */
#include "region/RegionSelectKVC.h"

RegionSelectKVC::RegionSelectKVC()
    : BasicKVC({boolRegionLockedKey(), intMouseDownLocationKey()})
{
}

QString RegionSelectKVC::boolRegionLockedKey()
{
    return QStringLiteral("isRegionLocked");
}

QString RegionSelectKVC::intMouseDownLocationKey()
{
    return QStringLiteral("mouseDownLocation");
}
