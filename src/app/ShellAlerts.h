#pragma once
// The shell's questions: an alert sheet (its window titled with the
// application name) with a heading that asks or says what happened and the
// detail under it, buttons in the order given (the first answers 1000, the
// next 1001, ...), shown window-modal on a window; the answer goes to a
// handler and nothing waits for it. Each question is logged, so that the log
// tells what the user was asked.
//
// Any thread: the sheet is built on the main queue.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace ShellAlerts {

inline constexpr int kFirstButtonReturn = 1000;

// The alert styles (AlertSheet's codes).
enum class Style { Warning = 0, Informational = 1, Critical = 2 };

// Handler: the answer code; no handler ignores the answer.
void ask(QWidget* window, const QString& message, const QString& informativeText, const QStringList& buttons,
         Style style, std::function<void(int)> handler = {});

} // namespace ShellAlerts
