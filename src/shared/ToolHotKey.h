#pragma once
// ToolHotKey: the four system-wide hot keys in their stored text form and
// their registration. Class-level operations only; never instantiated.
//
// Hot-key text: the modifier words that apply, in the order "ctrl", "alt",
// "shift", "cmd", each followed by one blank, then the key name ("alt s",
// "ctrl shift F5"); "" means no hot key. The modifier mask uses the bits
// below; the four together are kAllModifiers.
//
// The parsers here compare words exactly ("Alt s" has mask 0); the registrar
// compares them without regard to case, and refuses texts with unknown
// words or key names (nothing bound, the reason logged and returned).
//
// Main thread only: callers are the preferences sheet and the menu-bar item;
// a press reaches the action on the main thread.

#include "platform/Error.h"
#include "shared/HotKeyEntity.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class ToolHotKey {
public:
    ToolHotKey() = delete;

    static constexpr quint64 kControlMask = 0x40000;
    static constexpr quint64 kOptionMask = 0x80000;
    static constexpr quint64 kShiftMask = 0x20000;
    static constexpr quint64 kCommandMask = 0x100000;
    static constexpr quint64 kAllModifiers = 0x1E0000;

    // The text of a mask (other bits ignored) and a key name (kept as it
    // is); "" when the key name is null.
    static QString stringFromHotModifiterFlagsValue(quint64 modifierFlags, const QString& hotkeyValue);
    // The last blank-separated word; null for a null text.
    static QString getKeyValueOfShortcut(const QString& shortcut);
    // The bits of the exact lower-case modifier words before the last word.
    static quint64 getModifiterFlagsValueOfShortcut(const QString& shortcut);

    // What a hot key does when pressed: gets the bound hot-key text.
    using Action = std::function<void(const QString& hotKeyText)>;

    // Binds the text for the settings key and remembers the registration.
    // The key's earlier registration is released first, so an empty text
    // leaves the key without hot key. The action is not run once
    // the target (when given) is destroyed. False, with the reason in the
    // error slot and the log, when the text cannot be bound (unknown words,
    // a combination another program holds, no X display); nothing is
    // remembered then.
    static bool registerHotKeyMonoitorWithName(const QString& hotKey, const QString& userDefaultsKey,
                                               Action action, QObject* target, platform::Error* error = nullptr);
    // Releases the key's binding (its grabs are really gone) and forgets it.
    static void unregisterHotKeyMonitorWithUserDefineName(const QString& userDefaultsKey);

    static void addNewHotKeyEntity(const std::shared_ptr<HotKeyEntity>& entity);
    static std::shared_ptr<HotKeyEntity> findEntityWithUserDefineName(const QString& userDefaultsKey);
    // The registrations, in the order they were added.
    static QList<std::shared_ptr<HotKeyEntity>> entities();

    // How a hot key is shown to the user, everywhere the same way: the
    // desktop's key names in the interface language, joined by "+", in the
    // order of the text ("Ctrl+Shift+F5", German "Strg+Umschalt+F5"; "cmd"
    // is Super). The modifiers alone end in "+" ("Alt+"), for a hot key
    // being typed. Empty for no key. Any thread.
    static QString modifierNames(quint64 modifierFlags);
    static QString displayText(quint64 modifierFlags, const QString& keyName);
    // The same for a stored hot-key text, read as the registrar reads it
    // ("alt s" and "Alt S" both show "Alt+S"); "" shows "".
    static QString displayTextOfShortcut(const QString& shortcut);

    // The same modifiers as Qt names them (Meta is Super, "cmd"), for menus
    // and for the shortcut recorder.
    static Qt::KeyboardModifiers qtModifiersFromModifierFlags(quint64 modifierFlags);
    static quint64 modifierFlagsFromQtModifiers(Qt::KeyboardModifiers modifiers);
};
