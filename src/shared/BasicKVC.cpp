/*
 * Keeps named flags and integers in one hash, limited to the names declared at construction. Each
 * setter and getter first calls checkKey, which reads only the fixed name list and so needs no
 * lock. The mutex is then held just for the access to the hash.
 */
#include "shared/BasicKVC.h"

#include "platform/SystemLog.h"

#include <QMutexLocker>

BasicKVC::BasicKVC(const QStringList& fieldNames)
{
    for (const QString& name : fieldNames) {
        // A repeated name is kept once, at its first position.
        if (m_fields.contains(name))
            continue;
        m_fields.insert(name, QVariant());
        m_order.append(name);
    }
}

bool BasicKVC::hasKey(const QString& key) const
{
    return m_order.contains(key);
}

QStringList BasicKVC::declaredKeys() const
{
    return m_order;
}

bool BasicKVC::checkKey(const QString& key, const char* operation) const
{
    if (m_order.contains(key))
        return true;
    platform::systemLog(QStringLiteral("BasicKVC %1: this flag store has no field named \"%2\"; ignored")
                            .arg(QLatin1String(operation), key),
                        platform::LogLevel::Error);
    return false;
}

void BasicKVC::setBoolValue(bool value, const QString& key)
{
    if (!checkKey(key, "setBoolValue"))
        return;
    QMutexLocker lock(&m_mutex);
    // Replaces the value together with its type. Flags and integers share the fields, so a flag
    // set to true reads as 1 through getIntegerValueForKey.
    m_fields[key] = QVariant(value);
}

bool BasicKVC::getBoolValueForKey(const QString& key) const
{
    if (!checkKey(key, "getBoolValueForKey"))
        return false;
    QMutexLocker lock(&m_mutex);
    const QVariant value = m_fields.value(key);
    // An integer other than 0 reads as true.
    return value.isValid() && value.toBool();
}

void BasicKVC::setIntegerValue(qint64 value, const QString& key)
{
    if (!checkKey(key, "setIntegerValue"))
        return;
    QMutexLocker lock(&m_mutex);
    m_fields[key] = QVariant::fromValue<qint64>(value);
}

qint64 BasicKVC::getIntegerValueForKey(const QString& key) const
{
    if (!checkKey(key, "getIntegerValueForKey"))
        return 0;
    QMutexLocker lock(&m_mutex);
    const QVariant value = m_fields.value(key);
    return value.isValid() ? value.toLongLong() : 0;
}
