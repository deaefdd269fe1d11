#pragma once
// System-wide hot keys on X11: a hot-key text ("alt s", "ctrl shift F5") is
// bound by grabbing its key with its modifiers on the root window of Qt's own
// X connection, four times (plain, with Caps Lock, with Num Lock, with both),
// so that the key works whatever the lock keys say. Every grab is a checked
// request: a combination another program holds is a reported failure.
//
// The text's words are split on single blanks and compared without regard
// to case: the modifier words "ctrl" (Control), "alt" (Mod1), "shift" and
// "cmd" (the modifier that holds Super), then one key name of the table
// below. Any other word refuses the text.
//
// Key names (56): "a" to "z", "0" to "9", ",", ".", "/", "[", "]", "f1" to "f15".
//
// A press of a bound key with exactly its modifiers calls the binding's
// handler once (a held key that repeats calls it once), later on the main
// thread's event loop, with the bound text.
//
// Main thread only: bind, unbind, the grab pause and the handlers.

#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

class HotKeyRegistrar {
public:
    using Handler = std::function<void(const QString& hotKeyText)>;

    // Error codes in the domain "HotKeyRegistrarErrorDomain".
    enum ErrorCode { NoDisplay = 1, UnknownText = 2, KeyTaken = 3 };

    // The process's registrar, made on first use and never destroyed.
    static HotKeyRegistrar& shared();
    // True once shared() has made it.
    static bool exists();

    // Binds the text; an identifier from 1 upwards, one per successful
    // bind, or 0 with the reason in the error slot: no X display, a text it
    // does not understand, or a key combination another program has grabbed
    // (then nothing of it stays grabbed).
    quint64 bind(const QString& hotKeyText, Handler handler, Error* error = nullptr);
    // Ends the binding and releases its grabs; unknown identifiers do nothing.
    void unbind(quint64 identifier);

    // While any pause is held our grabs are released, so the keys reach the
    // focused window (a shortcut recorder records them) and no binding
    // fires; the last resume grabs them again. Counted, so two pausers do not
    // undo each other. Works before the registrar exists.
    static void pauseGrabs();
    static void resumeGrabs();
    static bool grabsArePaused();

    // What a hot-key text stands for.
    struct Combination {
        bool control = false;
        bool alt = false;
        bool shift = false;
        bool command = false;
        quint32 keysym = 0; // the X keysym of the key name
    };
    // Nothing for a text that is not a hot-key text; the reason then says why.
    static std::optional<Combination> parse(const QString& hotKeyText, QString* reason = nullptr);
    // The key names of the table, in its order (lower case).
    static QStringList keyNames();
    // The table's name of a keysym; empty when it has none.
    static QString keyNameForKeysym(quint32 keysym);
    // The table's name of the key with that X keycode (by its unshifted
    // symbol); empty when it has none or there is no X display.
    static QString keyNameForKeycode(quint32 keycode);

    HotKeyRegistrar(const HotKeyRegistrar&) = delete;
    HotKeyRegistrar& operator=(const HotKeyRegistrar&) = delete;

private:
    HotKeyRegistrar();
    class Impl;
    Impl* m_impl; // lives for the process
};

} // namespace platform
