/*
 * Binds texts such as "ctrl shift a" to handlers through passive key grabs on the X root window.
 * bind() parses the text, works out the keycode and modifier grabs it needs and takes them; key
 * events then arrive in the native event filter, which matches them to bindings and queues the
 * handler on the main loop. Grabs are counted, since bindings may share them. A global pause count
 * decides whether grabs are held at all, and a keyboard mapping change releases, recomputes and
 * retakes them.
 */
#include "platform/HotKeyRegistrar.h"

#include "platform/SystemLog.h"
#include "platform/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

const QString kDomain = QStringLiteral("HotKeyRegistrarErrorDomain");

struct KeyName {
    const char* name;
    quint32 keysym;
};

// The key table: each name and the symbol of the key that carries it.
const std::vector<KeyName>& keyTable()
{
    static const std::vector<KeyName> table = [] {
        static const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                              "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        static const char* const functions[] = {"f1", "f2",  "f3",  "f4",  "f5",  "f6",  "f7", "f8",
                                                "f9", "f10", "f11", "f12", "f13", "f14", "f15"};
        std::vector<KeyName> keys;
        // The symbols of letters, digits and function keys are consecutive, so an offset finds
        // each one: "c" is XK_a + 2. The order of the table is also the order keyNames() returns.
        for (int i = 0; i < 26; ++i)
            keys.push_back({letters[i], quint32(XK_a + i)});
        for (int i = 0; i < 10; ++i)
            keys.push_back({digits[i], quint32(XK_0 + i)});
        keys.push_back({",", XK_comma});
        keys.push_back({".", XK_period});
        keys.push_back({"/", XK_slash});
        keys.push_back({"[", XK_bracketleft});
        keys.push_back({"]", XK_bracketright});
        for (int i = 0; i < 15; ++i)
            keys.push_back({functions[i], quint32(XK_F1 + i)});
        return keys;
    }();
    return table;
}

std::optional<quint32> keysymForName(const QString& name)
{
    for (const KeyName& key : keyTable())
        if (name.compare(QLatin1String(key.name), Qt::CaseInsensitive) == 0)
            return key.keysym;
    return std::nullopt;
}

Error makeError(HotKeyRegistrar::ErrorCode code, const QString& text, const QString& reason)
{
    return Error::make(kDomain, code, QStringLiteral("The hot key \"%1\" cannot be used.").arg(text), reason);
}

// One grab of ours: a keycode with an exact modifier state.
using Grab = std::pair<xcb_keycode_t, quint16>;

} // namespace

// ------------------------------------------------------------------ the table

std::optional<HotKeyRegistrar::Combination> HotKeyRegistrar::parse(const QString& text, QString* reason)
{
    // The reason is optional; a caller that passes null just gets nullopt.
    const auto refuse = [reason](const QString& why) -> std::optional<Combination> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("the text is empty"));
    // Every word but the last must be a modifier and the last must be a key. Empty words are kept,
    // so a doubled space in "ctrl  a" is refused as an unknown modifier.
    const QStringList words = text.split(QLatin1Char(' '));
    Combination combination;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        const QString word = words.at(i).toLower();
        if (word == QLatin1String("ctrl"))
            combination.control = true;
        else if (word == QLatin1String("alt"))
            combination.alt = true;
        else if (word == QLatin1String("shift"))
            combination.shift = true;
        else if (word == QLatin1String("cmd"))
            combination.command = true;
        else
            return refuse(QStringLiteral("\"%1\" is not a modifier (ctrl, alt, shift, cmd)").arg(words.at(i)));
    }
    const std::optional<quint32> keysym = keysymForName(words.last());
    if (!keysym)
        return refuse(QStringLiteral("\"%1\" is not a key name a hot key can use").arg(words.last()));
    combination.keysym = *keysym;
    return combination;
}

QStringList HotKeyRegistrar::keyNames()
{
    QStringList names;
    for (const KeyName& key : keyTable())
        names.append(QLatin1String(key.name));
    return names;
}

// Gives an empty string for a symbol outside the table, which tells the caller that the key cannot
// be used in a hot key.
QString HotKeyRegistrar::keyNameForKeysym(quint32 keysym)
{
    for (const KeyName& key : keyTable())
        if (key.keysym == keysym)
            return QLatin1String(key.name);
    return QString();
}

QString HotKeyRegistrar::keyNameForKeycode(quint32 keycode)
{
    xcb_connection_t* connection = X11Connection::qtConnection();
    // A keycode has eight bits; without the bound the cast below would turn 294 into 38 and name
    // the wrong key.
    if (!connection || keycode > 255)
        return QString();
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return QString();
    // Column 0 is the symbol without Shift, the kind the table lists for its letters and digits.
    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(keycode), 0);
    xcb_key_symbols_free(symbols);
    return keyNameForKeysym(keysym);
}

// ------------------------------------------------------------- the registrar

namespace {
// Counts nested pauses. It lives outside the registrar, so a pause may begin before shared() has
// created one; bind() then takes no grabs until the count is back at zero.
int g_pauses = 0;
HotKeyRegistrar* g_shared = nullptr;
} // namespace

class HotKeyRegistrar::Impl : public QAbstractNativeEventFilter {
public:
    struct Binding {
        QString text;
        Combination combination;
        Handler handler;
        // The same list must serve acquire() and release(), or the counts in m_grabCounts no
        // longer balance. Replace it only while its grabs are let go.
        std::vector<Grab> grabs; // what this binding needs grabbed
        bool held = false;       // pressed and not yet released
        // Server time of the key's last release, 0 for none; compared with the next press to
        // recognise a repeat.
        xcb_timestamp_t releasedAt = 0;
    };

    // The symbol table has to exist before readModifierMasks(), which otherwise leaves the default
    // masks. Without an application object no filter is installed and no key event arrives.
    Impl()
    {
        m_connection = X11Connection::qtConnection();
        m_root = X11Connection::rootWindow();
        if (m_connection)
            m_symbols = xcb_key_symbols_alloc(m_connection);
        readModifierMasks();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool hasDisplay() const { return m_connection && m_root && m_symbols; }

    // Returns 0 on each failure, with the error filled in and a warning logged; identifiers start
    // at 1, so 0 never names a binding.
    quint64 bind(const QString& text, Handler handler, Error* error)
    {
        QString reason;
        const std::optional<Combination> combination = parse(text, &reason);
        if (!combination) {
            systemLog(QStringLiteral("hot key \"%1\" refused: %2").arg(text, reason), LogLevel::Warning);
            setError(error, makeError(UnknownText, text, reason));
            return 0;
        }
        if (!hasDisplay()) {
            const QString why = QStringLiteral("there is no X display");
            systemLog(QStringLiteral("hot key \"%1\" not bound: %2").arg(text, why), LogLevel::Warning);
            setError(error, makeError(NoDisplay, text, why));
            return 0;
        }
        Binding binding{text, *combination, std::move(handler), grabsFor(*combination), false};
        // An empty list would pass acquire() without a single request and leave a binding that can
        // never fire.
        if (binding.grabs.empty()) {
            const QString why = QStringLiteral("no key of this keyboard carries \"%1\"").arg(text.split(' ').last());
            systemLog(QStringLiteral("hot key \"%1\" not bound: %2").arg(text, why), LogLevel::Warning);
            setError(error, makeError(UnknownText, text, why));
            return 0;
        }
        // During a pause the binding is only stored. Its grabs are first tried in resume(), where
        // a conflict is logged and no longer reported as KeyTaken.
        if (g_pauses == 0 && !acquire(binding.grabs)) {
            const QString why = QStringLiteral("another program already uses this key combination");
            systemLog(QStringLiteral("hot key \"%1\" not bound: %2").arg(text, why), LogLevel::Warning);
            setError(error, makeError(KeyTaken, text, why));
            return 0;
        }
        // Identifiers are not reused, so a delivery still queued for an ended binding cannot reach
        // a newer one.
        const quint64 identifier = m_nextIdentifier++;
        m_bindings.emplace(identifier, std::move(binding));
        return identifier;
    }

    void unbind(quint64 identifier)
    {
        const auto found = m_bindings.find(identifier);
        if (found == m_bindings.end())
            return;
        // During a pause the grabs have already been let go.
        if (g_pauses == 0)
            release(found->second.grabs);
        m_bindings.erase(found);
    }

    // Pausing lets go of every grab; resuming takes them again.
    void pause()
    {
        // The hold is forgotten as well, because a release during the pause is not seen here and a
        // stale hold would make the next press look like a repeat.
        for (auto& [identifier, binding] : m_bindings) {
            release(binding.grabs);
            binding.held = false;
            binding.releasedAt = 0;
        }
    }

    void resume()
    {
        // A binding that fails here stays in the map, so the next resume or mapping change tries
        // it again.
        for (auto& [identifier, binding] : m_bindings)
            if (!acquire(binding.grabs))
                systemLog(QStringLiteral("hot key \"%1\" lost: another program took the key combination meanwhile")
                              .arg(binding.text),
                          LogLevel::Warning);
    }

    // Returning true keeps the event from Qt. Mapping changes return false so that Qt sees them
    // too.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client; the type is in the rest.
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_MAPPING_NOTIFY) {
            keyboardMappingChanged(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return false;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Grabbed keys are reported on the root window. Key events for the program's own windows
        // carry another window and go on to Qt.
        if (key->event != m_root || g_pauses > 0)
            return false;
        bool ours = false;
        if (type == XCB_KEY_RELEASE) {
            // The release ends the hold whatever modifiers went up before it.
            for (auto& [identifier, binding] : m_bindings)
                if (usesKeycode(binding, key->detail)) {
                    // Comparing modifiers here would miss the end of "ctrl a" when Ctrl goes up
                    // first, and the hot key would then stay held and never fire again.
                    binding.held = false;
                    binding.releasedAt = key->time;
                    ours = true;
                }
            return ours;
        }
        // Drops the lock keys and mouse buttons from the state. With Num Lock on Mod2, Ctrl gives
        // 4 + 16 = 20, and 20 & 77 leaves 4, which is what modifiersOf() returns for "ctrl".
        const quint16 state = key->state & m_relevantMask;
        for (auto& [identifier, binding] : m_bindings) {
            if (!usesKeycode(binding, key->detail) || state != modifiersOf(binding.combination))
                continue;
            ours = true;
            // A held key repeats its press, with or without a release of the
            // same moment before each repeat; it fires once.
            const bool repeat = binding.held || (binding.releasedAt != 0 && binding.releasedAt == key->time);
            binding.held = true;
            // A press at 1000 fires. An automatic repeat sends a release and a press both stamped
            // 1500, which is skipped; a new press at 1600, after that release, fires again.
            if (!repeat)
                deliver(identifier);
        }
        return ours;
    }

private:
    static bool usesKeycode(const Binding& binding, xcb_keycode_t keycode)
    {
        return std::any_of(binding.grabs.begin(), binding.grabs.end(),
                           [keycode](const Grab& g) { return g.first == keycode; });
    }

    // The handler runs later on the main loop, not inside Qt's event dispatch,
    // and not at all when the binding ended in between.
    void deliver(quint64 identifier)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, identifier] {
                // Looked up by identifier because unbind() may have erased the entry since the
                // event was queued.
                const auto found = m_bindings.find(identifier);
                if (found == m_bindings.end() || !found->second.handler)
                    return;
                // Copied because the handler may unbind its own hot key, which erases the map
                // entry while the handler is still running.
                const Handler handler = found->second.handler;
                const QString text = found->second.text;
                handler(text);
            },
            Qt::QueuedConnection);
    }

    // Used both for the grabs and for matching events, so the two agree. Control and Shift have
    // fixed bits, while Super's depends on the keyboard.
    quint16 modifiersOf(const Combination& c) const
    {
        quint16 mask = 0;
        if (c.control)
            mask |= XCB_MOD_MASK_CONTROL;
        if (c.alt)
            mask |= m_altMask;
        if (c.shift)
            mask |= XCB_MOD_MASK_SHIFT;
        if (c.command)
            mask |= m_superMask;
        return mask;
    }

    // Every keycode that carries the symbol, each with the four lock states.
    std::vector<Grab> grabsFor(const Combination& combination) const
    {
        std::vector<Grab> grabs;
        if (!m_symbols)
            return grabs;
        // The list is allocated for the caller, ends with XCB_NO_SYMBOL and is null when no key
        // carries the symbol.
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(m_symbols, combination.keysym);
        if (!keycodes)
            return grabs;
        const quint16 modifiers = modifiersOf(combination);
        for (xcb_keycode_t* k = keycodes; *k != XCB_NO_SYMBOL; ++k)
            for (const quint16 locks : {quint16(0), quint16(XCB_MOD_MASK_LOCK), m_numLockMask,
                                        quint16(XCB_MOD_MASK_LOCK | m_numLockMask)}) {
                // A grab matches the modifier state exactly, so without these variants Caps Lock
                // would silence the hot key. For "ctrl a" with Num Lock on Mod2 the states are 4,
                // 6, 20 and 22.
                const Grab grab{*k, quint16(modifiers | locks)};
                // Variants coincide when the Num Lock bit is also one of the combination's
                // modifiers; a duplicate would count the same grab twice.
                if (std::find(grabs.begin(), grabs.end(), grab) == grabs.end())
                    grabs.push_back(grab);
            }
        std::free(keycodes);
        return grabs;
    }

    // Takes the grabs not yet held (two bindings may share one); all or none.
    bool acquire(const std::vector<Grab>& grabs)
    {
        std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
        // Only a count going from 0 to 1 asks the server; a second binding with the same grab just
        // raises it to 2. All requests go out before the first answer is awaited, which saves a
        // round trip per grab. The 0 for owner_events makes the events arrive on the root window,
        // as nativeEventFilter() expects.
        for (const Grab& grab : grabs)
            if (m_grabCounts[grab]++ == 0)
                requests.push_back({grab, xcb_grab_key_checked(m_connection, 0, m_root, grab.second, grab.first,
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
        bool refused = false;
        for (auto& [grab, cookie] : requests)
            if (xcb_generic_error_t* failure = xcb_request_check(m_connection, cookie)) {
                std::free(failure);
                refused = true;
                // Never ours: ungrabbing it would only release nothing.
                m_failed.push_back(grab);
            }
        // Undoes the whole list, because every count in it was raised, also those that needed no
        // request. If one of four new grabs is refused, all four counts fall to zero and three are
        // ungrabbed. m_failed must stay filled until release() has read it.
        if (refused) {
            release(grabs);
            m_failed.clear();
        }
        return !refused;
    }

    void release(const std::vector<Grab>& grabs)
    {
        for (const Grab& grab : grabs) {
            const auto count = m_grabCounts.find(grab);
            if (count == m_grabCounts.end())
                continue;
            // The server's grab goes only with its last user; a count that falls from 2 to 1
            // leaves it in place.
            if (--count->second == 0) {
                m_grabCounts.erase(count);
                if (std::find(m_failed.begin(), m_failed.end(), grab) == m_failed.end())
                    xcb_ungrab_key(m_connection, grab.first, m_root, grab.second);
            }
        }
        // Ungrab requests have no reply to wait for, so without the flush they could sit in the
        // output buffer while the keys stay taken.
        xcb_flush(m_connection);
    }

    // The modifier bits of Mod1 (Alt), Super and Num Lock on this keyboard.
    void readModifierMasks()
    {
        // Common defaults, kept for any modifier the keyboard's own mapping does not answer for.
        m_altMask = XCB_MOD_MASK_1;
        m_superMask = XCB_MOD_MASK_4;
        m_numLockMask = XCB_MOD_MASK_2;
        if (!hasDisplay())
            return;
        auto* mapping = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
        if (!mapping)
            return;
        // The table has eight rows of perModifier keycodes, one row per modifier bit, with 0 as
        // padding. It lies inside the reply, so the reply is freed only after both lookups.
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        // Returns the bit of the first row with a key carrying one of the symbols, or 0 if none
        // does. Super found in row 6 gives 1 << 6 = 64, which is Mod4.
        const auto modifierHolding = [&](std::initializer_list<xcb_keysym_t> keysyms) -> quint16 {
            for (int modifier = 3; modifier < 8; ++modifier) // Mod1 to Mod5
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = keycodes[modifier * perModifier + i];
                    if (code == 0)
                        continue;
                    for (int column = 0; column < 4; ++column)
                        for (const xcb_keysym_t sym : keysyms)
                            if (xcb_key_symbols_get_keysym(m_symbols, code, column) == sym)
                                return quint16(1 << modifier);
                }
            return 0;
        };
        if (const quint16 mask = modifierHolding({XK_Super_L, XK_Super_R}))
            m_superMask = mask;
        if (const quint16 mask = modifierHolding({XK_Num_Lock}))
            m_numLockMask = mask;
        std::free(mapping);
        // Caps Lock and Num Lock are left out on purpose: their state must not decide whether a
        // press matches.
        m_relevantMask = quint16(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_altMask | m_superMask);
    }

    void keyboardMappingChanged(xcb_mapping_notify_event_t* event)
    {
        if (!m_symbols || event->request == XCB_MAPPING_POINTER)
            return;
        // Comes first because the masks and the new grabs are both read from these symbols.
        xcb_refresh_keyboard_mapping(m_symbols, event);
        // Keys may now sit on other keycodes: grab afresh.
        if (g_pauses == 0)
            pause();
        // The old grabs must be released before their lists are overwritten, or nothing would know
        // to ungrab the old keycodes. The masks come before grabsFor(), which builds them into
        // each grab.
        readModifierMasks();
        for (auto& [identifier, binding] : m_bindings)
            binding.grabs = grabsFor(binding.combination);
        if (g_pauses == 0)
            resume();
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
    quint16 m_altMask = XCB_MOD_MASK_1;
    quint16 m_superMask = XCB_MOD_MASK_4;
    quint16 m_numLockMask = XCB_MOD_MASK_2;
    quint16 m_relevantMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    std::map<quint64, Binding> m_bindings;
    // How many bindings use each grab; an entry is removed when its count reaches zero.
    std::map<Grab, int> m_grabCounts;
    std::vector<Grab> m_failed; // refused grabs while an acquire unwinds
    quint64 m_nextIdentifier = 1;
};

HotKeyRegistrar::HotKeyRegistrar()
    : m_impl(new Impl)
{
}

HotKeyRegistrar& HotKeyRegistrar::shared()
{
    // The constructor looks up the display and installs the event filter just once, so the first
    // call has to come after the application object exists.
    if (!g_shared)
        g_shared = new HotKeyRegistrar; // for the life of the process
    return *g_shared;
}

// Lets a caller ask without creating the registrar, as shared() would.
bool HotKeyRegistrar::exists()
{
    return g_shared != nullptr;
}

quint64 HotKeyRegistrar::bind(const QString& hotKeyText, Handler handler, Error* error)
{
    return m_impl->bind(hotKeyText, std::move(handler), error);
}

void HotKeyRegistrar::unbind(quint64 identifier)
{
    m_impl->unbind(identifier);
}

void HotKeyRegistrar::pauseGrabs()
{
    // Only the outermost pause lets go of the grabs. Two pauses need two resumes before the keys
    // are taken again.
    if (g_pauses++ == 0 && g_shared)
        g_shared->m_impl->pause();
}

void HotKeyRegistrar::resumeGrabs()
{
    // A resume without a matching pause is ignored; a negative count would make the next pause
    // skip the release.
    if (g_pauses == 0)
        return;
    if (--g_pauses == 0 && g_shared)
        g_shared->m_impl->resume();
}

bool HotKeyRegistrar::grabsArePaused()
{
    return g_pauses > 0;
}

} // namespace platform
