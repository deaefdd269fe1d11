#pragma once
// A message for the user, in one form: a bold heading that says what
// happened or asks the question (the message text), the detail under it in
// the body's weight that says why, or what follows (the informative text),
// an icon for its style and buttons in the order added. The window's title
// is the program's name; a heading never repeats it. The first button is the default one and answers 1000, the next
// 1001, and so on. Shown as a sheet (window-modal on its window, centred on
// it, returning at once) or on its own (application-modal, centred on the
// display, waiting for the answer). It is the program's one alert: every
// message, question and notice is one of these.
//
// Every text is shown as plain text: a file name holding "<b>" shows those
// characters. Lines of the detail holding a tab are laid out as a table, the
// part before the first tab in one column and the rest in the next, so that
// "Size\t: 13.60 MB" and "Frame rate\t: 30.00 fps" line up their colons.
//
// Escape and the window's close button answer the alert's "Cancel" or "No"
// where it has one, so that getting away from a question never says yes to
// it (the list's Delete question is No, Yes); an alert with neither, a notice,
// gets its first button, its acknowledgement.
//
// Main thread only.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QPushButton;

class AlertSheet : public QDialog {
    Q_OBJECT
public:
    // The alert style codes.
    enum Style { Warning = 0, Informational = 1, Critical = 2 };
    static constexpr int kFirstButtonReturn = 1000;

    explicit AlertSheet(QWidget* parent = nullptr);

    void setMessageText(const QString& text);
    QString messageText() const;
    void setInformativeText(const QString& text);
    QString informativeText() const;
    void setAlertStyle(int style);
    int alertStyle() const { return m_style; }

    // Adds a button at the left of those already there; answers 1000 + its index.
    QPushButton* addButtonWithTitle(const QString& title);
    QList<QPushButton*> buttons() const { return m_buttons; }

    // Opens the alert window-modal on the window and returns at once; the
    // handler, when given, gets the answer when a button closes the alert.
    // Without a window the alert opens on its own, application-modal.
    void beginSheetModalForWindow(QWidget* window, std::function<void(int)> handler = {});
    // Shows the alert application-modal and waits for the answer.
    int runModal();

    // What each part of the alert shows (for tests and the window gallery).
    QLabel* messageLabel() const { return m_message; }
    QLabel* informativeLabel() const { return m_informative; }

    void reject() override;

protected:
    // Puts a view of the deriving alert's own in the detail's place.
    void replaceInformativeLabel(QWidget* view);
    // The width of the text column.
    static int textWidth();

private:
    void answer(int code);
    // What Escape and the close button answer (see above).
    int escapeAnswer() const;
    void placeOverParent();
    void showEvent(QShowEvent* event) override;

    QLabel* m_icon = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_informative = nullptr;
    QVBoxLayout* m_texts = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    QList<QPushButton*> m_buttons;
    QString m_informativeText;
    int m_style = Warning;
};
