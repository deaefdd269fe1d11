#pragma once
// The last rectangle confirmed on each display, kept across launches under
// "screenRecorder.default.lastSelectRegionInfo" (an archived list of
// LastSelectRegionInfo, one per display identifier, in the order the
// displays were first added). Entries are never removed: a display that is
// gone keeps its rectangle for when it comes back.
//
// The list is loaded once, when the shared instance is made: from our own
// settings, else from the older edition's settings when only those hold it
// (it reaches ours at the next Save). Unreadable data gives an empty list,
// and an unreadable entry is left out.
//
// Main thread only.

#include "region/LastSelectRegionInfo.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class LastSelectRegionManager {
public:
    // Loads the list as a launch does (tests make fresh instances to stand
    // for a relaunch; the program uses the shared one).
    LastSelectRegionManager();

    static LastSelectRegionManager& sharedInstance();
    static QString KeyName();

    // The shared instance's operations, as the record flow calls them.
    static QRectF getLastSelectRegionWithScreenInfo(const std::optional<ScreenInfo>& screenInfo);
    static void addNewSelectRegion(const QRectF& rect, const std::optional<ScreenInfo>& screenInfo);
    static void Save();

    // The rectangle of the first entry with that display's identifier (a
    // missing display counts as identifier 0). The zero rectangle when there
    // is none, or when the stored rectangle does not fit on the display as
    // it is now (it may have shrunk since).
    QRectF lastSelectRegion(const std::optional<ScreenInfo>& screenInfo) const;
    // In memory only: replaces the rectangle of that display's entry (its
    // stored description stays) or appends a new entry.
    void addSelectRegion(const QRectF& rect, const std::optional<ScreenInfo>& screenInfo);
    // Writes the list; false when the settings could not be written.
    bool save() const;

    const QList<LastSelectRegionInfo>& entries() const { return mLastSelectRegionList; }

private:
    static QList<LastSelectRegionInfo> load();

    QList<LastSelectRegionInfo> mLastSelectRegionList;
};
