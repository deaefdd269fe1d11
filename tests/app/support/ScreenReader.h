#pragma once
// Reads what a running program shows as a screen reader reads it: over the
// desktop's accessibility bus (AT-SPI), which Qt programs answer when
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set in their environment.
//
// Not thread-safe: one test thread uses it.

#include <QDBusConnection>
#include <QRect>
#include <QString>

namespace shelltest {

class ScreenReader {
public:
    // The program with that process id; nothing is asked before a read.
    explicit ScreenReader(qint64 pid);
    ~ScreenReader();

    // The text of a cell (row and column of the model, no header) of the
    // first table in the program's windows; empty while there is none.
    QString tableCell(int row, int column);

    // An object showing in one of the program's windows, found by its role
    // and name: a tab ("page tab", "FTP"), a field by the label beside it
    // ("text", "Host"). Where it is on the screen (root pixels, also on a
    // scaled desktop, where Qt's own answer is in points), and the text
    // it holds (a password field gives one "*" per character). Empty while
    // no such object shows.
    QRect frameOf(const QString& role, const QString& name);
    QString textOf(const QString& role, const QString& name);

    // How many items a list showing under that name holds (its children of
    // the role "list item"); 0 while no such list shows.
    int listItemCount(const QString& name);

private:
    bool connect();
    bool connectToProgram();
    // The object path of the first showing object of that role and name; empty when none.
    QString find(const QString& role, const QString& name);
    QString m_service; // the program's name on the accessibility bus
    QString m_table;   // the table's object path
    qint64 m_pid;
    QString m_connectionName;
};

} // namespace shelltest
