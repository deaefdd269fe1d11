#pragma once
// The region overlay's two state values: whether a selection is locked (fixed,
// with resize handles) and what the last press hit (a RegionGeometry::Handle
// code; 0 when the press came while unlocked). Never-set values read NO / 0.
//
// Main thread only (the overlay's).

#include "shared/BasicKVC.h"

#include <QString>

class RegionSelectKVC : public BasicKVC {
public:
    RegionSelectKVC();

    // "isRegionLocked"
    static QString boolRegionLockedKey();
    // "mouseDownLocation"
    static QString intMouseDownLocationKey();
};
