/*
 * Converts modifier masks to and from stored text, shown names and Qt flags through one table, and
 * keeps a process-wide list that ties each settings key to the identifier the registrar gave its
 * binding. Registering releases the key's earlier binding, binds the new text and only then
 * records an entity. Releasing finds that entity by settings key, unbinds its identifier and drops
 * it from the list. The list has no lock, so the registration methods rely on being called from
 * one thread.
 */
#include "shared/ToolHotKey.h"

#include "platform/HotKeyRegistrar.h"
#include "shared/Lang.h"
#include "shared/Log.h"

#include <QList>
#include <QStringList>

namespace {

// One row ties together the four forms of a modifier. Every conversion below walks these rows, so
// a mask bit without a row is dropped by all of them.
struct ModifierWord {
    const char* word;
    quint64 bit;
    Qt::KeyboardModifier qt;
    const char* nameKey; // the key's name on the keyboard, in the language files
};

// In the order the words are written, which is also the order the desktop
// names them in ("Ctrl+Alt+Shift+Super+F5").
constexpr ModifierWord kModifiers[] = {
    {"ctrl", ToolHotKey::kControlMask, Qt::ControlModifier, "Options:HotkeyModifierCtrl"},
    {"alt", ToolHotKey::kOptionMask, Qt::AltModifier, "Options:HotkeyModifierAlt"},
    {"shift", ToolHotKey::kShiftMask, Qt::ShiftModifier, "Options:HotkeyModifierShift"},
    {"cmd", ToolHotKey::kCommandMask, Qt::MetaModifier, "Options:HotkeyModifierSuper"},
};

// Hands out the pointer by reference so that addNewHotKeyEntity can set it; readers must test it
// for null first.
QList<std::shared_ptr<HotKeyEntity>>*& entityList()
{
    static QList<std::shared_ptr<HotKeyEntity>>* list = nullptr; // none until the first entity
    return list;
}

} // namespace

QString ToolHotKey::stringFromHotModifiterFlagsValue(quint64 modifierFlags, const QString& hotkeyValue)
{
    // Only a null key name gives "". An empty one still gets its modifier words: kOptionMask with
    // "" gives "alt ".
    if (hotkeyValue.isNull())
        return QStringLiteral("");
    QString text = QStringLiteral("");
    for (const ModifierWord& modifier : kModifiers)
        if (modifierFlags & modifier.bit)
            text += QLatin1String(modifier.word) + QLatin1Char(' ');
    return text + hotkeyValue;
}

QString ToolHotKey::getKeyValueOfShortcut(const QString& shortcut)
{
    if (shortcut.isNull())
        return QString();
    // split() keeps empty pieces and returns at least one, so last() always has an element; a text
    // ending in a blank gives "".
    return shortcut.split(QLatin1Char(' ')).last();
}

quint64 ToolHotKey::getModifiterFlagsValueOfShortcut(const QString& shortcut)
{
    const QStringList pieces = shortcut.split(QLatin1Char(' '));
    if (pieces.size() < 2)
        return 0;
    quint64 mask = 0;
    // The last piece is the key and is never read as a modifier. "ctrl shift F5" gives 0x40000 |
    // 0x20000 = 0x60000, while "ctrl" alone gives 0.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        for (const ModifierWord& modifier : kModifiers)
            if (pieces.at(i) == QLatin1String(modifier.word))
                mask |= modifier.bit;
    return mask;
}

bool ToolHotKey::registerHotKeyMonoitorWithName(const QString& hotKey, const QString& userDefaultsKey, Action action,
                                               QObject* target, platform::Error* error)
{
    platform::HotKeyRegistrar& registrar = platform::HotKeyRegistrar::shared();
    // A key has one binding: the earlier one goes first, also when the new
    // text is empty, so a cleared or changed hot key is really gone.
    unregisterHotKeyMonitorWithUserDefineName(userDefaultsKey);
    if (hotKey.isEmpty())
        return true;

    const QPointer<QObject> guard(target);
    // The guard turns null when the target is destroyed, but it is also null when no target was
    // given. This flag tells the two apart, so an action without a target still runs.
    const bool hasTarget = target != nullptr;
    platform::Error failure;
    const quint64 identifier = registrar.bind(
        hotKey,
        [action = std::move(action), guard, hasTarget](const QString& text) {
            if (action && (!hasTarget || guard))
                action(text);
        },
        &failure);
    // Identifier 0 means nothing was bound. The earlier binding is already released by now, so a
    // failed change leaves the settings key without a hot key.
    if (identifier == 0) {
        LogError(failure);
        platform::setError(error, failure);
        return false;
    }

    // The release above normally leaves no entity under this name. One that is still listed is
    // updated in place, not added a second time.
    std::shared_ptr<HotKeyEntity> entity = findEntityWithUserDefineName(userDefaultsKey);
    const bool isNew = !entity;
    if (isNew)
        entity = std::make_shared<HotKeyEntity>();
    entity->hotKeyName = hotKey;
    entity->userDefineName = userDefaultsKey;
    entity->hotKeyRef = identifier;
    if (isNew)
        addNewHotKeyEntity(entity);
    return true;
}

void ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(const QString& userDefaultsKey)
{
    if (!platform::HotKeyRegistrar::exists())
        return;
    const std::shared_ptr<HotKeyEntity> entity = findEntityWithUserDefineName(userDefaultsKey);
    if (!entity)
        return;
    // Unbinding needs the identifier, so it comes before the overwrite with kReleased. Callers
    // holding the entity from entities() share the same object and see it marked as released.
    platform::HotKeyRegistrar::shared().unbind(entity->hotKeyRef);
    entity->hotKeyRef = HotKeyEntity::kReleased;
    entityList()->removeOne(entity);
}

void ToolHotKey::addNewHotKeyEntity(const std::shared_ptr<HotKeyEntity>& entity)
{
    if (!entity)
        return;
    if (!entityList())
        entityList() = new QList<std::shared_ptr<HotKeyEntity>>; // for the life of the process
    entityList()->append(entity);
}

std::shared_ptr<HotKeyEntity> ToolHotKey::findEntityWithUserDefineName(const QString& userDefaultsKey)
{
    if (!entityList())
        return nullptr;
    for (const std::shared_ptr<HotKeyEntity>& entity : *entityList())
        if (entity->userDefineName == userDefaultsKey)
            return entity;
    return nullptr;
}

QList<std::shared_ptr<HotKeyEntity>> ToolHotKey::entities()
{
    // The list is a copy, but its pointers lead to the live entities.
    return entityList() ? *entityList() : QList<std::shared_ptr<HotKeyEntity>>();
}

QString ToolHotKey::modifierNames(quint64 modifierFlags)
{
    QString names;
    for (const ModifierWord& modifier : kModifiers)
        if (modifierFlags & modifier.bit)
            names += Lang::LangWithKeys(QString::fromLatin1(modifier.nameKey)) + QLatin1Char('+');
    return names;
}

QString ToolHotKey::displayText(quint64 modifierFlags, const QString& keyName)
{
    if (keyName.isEmpty())
        return QString();
    // Letters and function keys as printed on the keys ("S", "F5").
    return modifierNames(modifierFlags) + keyName.toUpper();
}

QString ToolHotKey::displayTextOfShortcut(const QString& shortcut)
{
    // The registrar's reading: words without regard to case.
    const QString lower = shortcut.toLower();
    // The mask parser matches lower-case words only, hence the lowered copy. The key can come from
    // the original because displayText upper-cases it: "Ctrl Shift f5" shows "Ctrl+Shift+F5".
    return displayText(getModifiterFlagsValueOfShortcut(lower), getKeyValueOfShortcut(shortcut));
}

Qt::KeyboardModifiers ToolHotKey::qtModifiersFromModifierFlags(quint64 modifierFlags)
{
    Qt::KeyboardModifiers modifiers;
    for (const ModifierWord& modifier : kModifiers)
        if (modifierFlags & modifier.bit)
            modifiers |= modifier.qt;
    return modifiers;
}

quint64 ToolHotKey::modifierFlagsFromQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 mask = 0;
    // Qt flags without a row, such as the keypad flag, are ignored. Control with Meta gives
    // 0x40000 | 0x100000 = 0x140000.
    for (const ModifierWord& modifier : kModifiers)
        if (modifiers & modifier.qt)
            mask |= modifier.bit;
    return mask;
}
