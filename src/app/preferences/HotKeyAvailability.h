#pragma once
// Whether a hot key just recorded in the preferences may be taken: not one
// that another of the four hot keys holds in the sheet, and not one that
// another program has grabbed (tried with a grab of our own that is let go
// at once). A combination one of our hot keys holds right now is ours, so
// no other program can hold it.
//
// Main thread only (the grab test goes through the hot-key registrar).

#include <QString>
#include <QStringList>

namespace HotKeyAvailability {

enum class Answer { Free, UsedByAnotherHotKey, UsedByAnotherProgram };

// `hotKey` and `othersInSheet` are hot-key texts ("ctrl shift F5"); an empty
// text is always free. With UsedByAnotherHotKey, *otherIndex is the index in
// `othersInSheet` of the one that has it.
Answer check(const QString& hotKey, const QStringList& othersInSheet, int* otherIndex = nullptr);

// True when both texts stand for the same keys (words compared without
// regard to case, modifiers in any order); never for an empty text.
bool isSameCombination(const QString& a, const QString& b);

} // namespace HotKeyAvailability
