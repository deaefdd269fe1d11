#pragma once

// Every setting of AppSettings as one table: key, kind and default. The
// accessors of AppSettings read and write through it, and tests walk it.
//
// Reading a key goes in three levels:
//   1. the program's own domain, when its key list holds the key;
//   2. else the older edition's domain (named by
//      CommUtils::GetCompatibleBundleIdentifier(AppSettings::AppOldBundleId())),
//      under the rules of the key's kind; nothing read there is copied over;
//   3. else the default.
// Writing stores into the own domain at once through the typed helpers.
//
// Thread-safe: no state of its own; the table is built once, on first use.

#include <QList>
#include <QString>
#include <QVariant>

namespace AppSettingsTable {

enum class Kind {
    Integer,        // signed 64-bit number; read as qint64
    Int32,          // signed 32-bit number; read as int
    Flag,           // boolean number; read as bool
    Text,           // text; from the older domain only when not empty
    TextAnyPresent, // text taken from the older domain even when empty
    Rect,           // archived value object holding a rectangle; read as QRectF
    List,           // archived list written by the list helper; read as the unarchived value
    Archive,        // archived object (colour, display, preset); read as the unarchived value
    RecordList,     // the list of recordings: from the older domain whenever present
};

struct Entry {
    QString key;
    Kind kind;
    // Computed at each read: some defaults depend on the language or
    // create folders.
    QVariant (*defaultValue)();
};

// Every key, in the order of the settings table.
const QList<Entry>& entries();
// The entry of a key; null when the key is not a setting of the table.
const Entry* find(const QString& key);

// The value of a key in the form of its kind (see Kind), by the three-level
// read. `defaultValue` is used when neither domain gives a value.
QVariant read(const QString& key, Kind kind, const QVariant& defaultValue);
QVariant read(const Entry& entry);
// By key; an unknown key is logged and answers an invalid QVariant.
QVariant read(const QString& key);

// Stores the value under the key in the program's own domain. A null text or
// an invalid QVariant removes the key. Returns the synchronisation result.
bool write(const QString& key, Kind kind, const QVariant& value);
bool write(const QString& key, const QVariant& value);

// The older edition's domain in use, or a null text when there is none.
QString olderDomain();

} // namespace AppSettingsTable
