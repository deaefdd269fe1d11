#pragma once
// One registered hot key: the hot-key text that was bound, the settings key
// it belongs to ("HotKeyStartRecord" ...) and the registrar's identifier of
// the binding (the largest unsigned 64-bit value once it is released).
// A plain record; ToolHotKey's list owns the registrations.

#include <QString>
#include <limits>

struct HotKeyEntity {
    static constexpr quint64 kReleased = std::numeric_limits<quint64>::max();

    QString hotKeyName;
    QString userDefineName;
    quint64 hotKeyRef = 0;
};
