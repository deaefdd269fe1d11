/*
 * Decides whether a recorded hot key is free. check first compares it with the sheet's other
 * texts, then with the combinations our own entities hold, and only when neither matches probes
 * with a short grab. Both comparisons go through isSameCombination.
 */
#include "app/preferences/HotKeyAvailability.h"

#include "platform/HotKeyRegistrar.h"
#include "shared/ToolHotKey.h"

namespace HotKeyAvailability {
namespace {

bool isHeldByUs(const QString& hotKey)
{
    for (const auto& entity : ToolHotKey::entities())
        if (entity->hotKeyRef != HotKeyEntity::kReleased && isSameCombination(entity->hotKeyName, hotKey))
            return true;
    return false;
}

// Grabs the combination for a moment. Only a refused grab counts: without a
// display, or while our grabs are paused, nothing can be learnt here.
bool isHeldByAnotherProgram(const QString& hotKey)
{
    if (platform::HotKeyRegistrar::grabsArePaused())
        return false;
    platform::HotKeyRegistrar& registrar = platform::HotKeyRegistrar::shared();
    platform::Error error;
    // The empty handler makes a key press during the probe do nothing. The grab must be undone at
    // once or the key would stay ours.
    const quint64 probe = registrar.bind(hotKey, {}, &error);
    if (probe != 0) {
        registrar.unbind(probe);
        return false;
    }
    return error.code == platform::HotKeyRegistrar::KeyTaken;
}

} // namespace

bool isSameCombination(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const auto left = platform::HotKeyRegistrar::parse(a);
    const auto right = platform::HotKeyRegistrar::parse(b);
    // Unless both texts parse they can only be compared as written, so "abc" equals "ABC".
    if (!left || !right)
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return left->control == right->control && left->alt == right->alt && left->shift == right->shift
        && left->command == right->command && left->keysym == right->keysym;
}

Answer check(const QString& hotKey, const QStringList& othersInSheet, int* otherIndex)
{
    if (hotKey.isEmpty())
        return Answer::Free;
    for (int i = 0; i < othersInSheet.size(); ++i)
        if (isSameCombination(hotKey, othersInSheet.at(i))) {
            if (otherIndex)
                *otherIndex = i;
            return Answer::UsedByAnotherHotKey;
        }
    // Our own keys are asked first, so a combination we hold is not probed.
    if (!isHeldByUs(hotKey) && isHeldByAnotherProgram(hotKey))
        return Answer::UsedByAnotherProgram;
    return Answer::Free;
}

} // namespace HotKeyAvailability
