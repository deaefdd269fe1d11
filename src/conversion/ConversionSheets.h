#pragma once
// Alert sheets of the conversion windows: the program's own alert
// (AlertSheet), window-modal on the window, built on the main thread whatever
// thread asks, the texts shown as plain text. The first button answers 1000,
// the second 1001 (Escape answers the last one); a sheet closed without a
// button answers kNoAnswer.
//
// Thread-safe: every call hops to the main queue; the answer arrives there.

#include <QString>
#include <QWidget>
#include <functional>

class AlertSheet;

namespace ConversionSheets {

inline constexpr int kFirstButton = 1000;
inline constexpr int kSecondButton = 1001;
inline constexpr int kNoAnswer = 0;

enum class Style { Informational, Critical };

// The alert itself, not shown yet (main thread).
AlertSheet* make(QWidget* parent, Style style, const QString& message, const QString& informative,
                 const QStringList& buttons);
// Message (the heading: what happened, or the question), informative text
// (the detail under it: why, or what follows), the button titles (one or
// two), the answer.
void show(QWidget* window, Style style, const QString& message, const QString& informative,
          const QStringList& buttons, std::function<void(int answer)> onEnd = {});
// A failure: its heading, its reason and one OK button.
void showErrorMessage(QWidget* window, const QString& message, const QString& informative);
void showInformationMessage(QWidget* window, const QString& title, const QString& informative);

} // namespace ConversionSheets
