#pragma once

// Base of the per-window flag stores: flags and integers set and read by the
// name of a field that the subclass declares. A field holds nothing until it
// is first set; reading it then gives NO / 0. A key that names no declared
// field is a programming error: it is logged and ignored.
//
// Thread-safe: an instance belongs to the window that made it, but its owner
// may clear a flag from a recorder callback thread, so the values are locked.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

class BasicKVC {
public:
    virtual ~BasicKVC() = default;

    void setBoolValue(bool value, const QString& key);
    bool getBoolValueForKey(const QString& key) const;
    void setIntegerValue(qint64 value, const QString& key);
    qint64 getIntegerValueForKey(const QString& key) const;

    // True when the subclass declared a field of that name.
    bool hasKey(const QString& key) const;
    QStringList declaredKeys() const;

protected:
    // The subclass names its fields, exactly like the keys its users pass.
    explicit BasicKVC(const QStringList& fieldNames);

private:
    bool checkKey(const QString& key, const char* operation) const;

    // Declared at construction, never changed afterwards.
    QStringList m_order;

    mutable QMutex m_mutex; // guards m_fields
    // Field name -> boxed value; an invalid QVariant while never set.
    QHash<QString, QVariant> m_fields;
};
