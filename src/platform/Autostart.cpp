/*
 * Builds the text of a desktop entry, with the executable path escaped in two layers, and writes,
 * deletes or looks for the one file at entryPath(). The path is worked out anew on each call, so
 * the file on disk is the whole state. Failures come back as false with an Error that carries the
 * folder or the system's reason.
 */
#include "platform/Autostart.h"

#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform::Autostart {
namespace {

// Characters that make the freedesktop Desktop Entry format require quoting.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The escapes of the file format's string values; applied after the Exec
// quoting, so the reader undoes them first.
QString escapeStringValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        // Each character is replaced in a single pass, so a backslash added by one escape is not
        // escaped again.
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

Error fileError(const QString& description, const QString& reason)
{
    return Error::make(QStringLiteral("NSCocoaErrorDomain"), 512, description, reason);
}

} // namespace

QString entryPath()
{
    return StandardPaths::folder(StandardPaths::Folder::Config) + QStringLiteral("/autostart/reelwright.desktop");
}

QString quoteExecArgument(const QString& argument)
{
    // An empty argument has to become a pair of quotes; written bare it would vanish between the
    // separating spaces.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || isReserved(c);

    QString quoted;
    if (needsQuotes) {
        quoted += QLatin1Char('"');
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    } else {
        quoted = argument;
    }
    // A literal "%" would otherwise start a field code.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The backslashes added inside the quotes are doubled here as well: a$b becomes "a\$b" after
    // quoting and "a\\$b" in the file.
    return escapeStringValue(quoted);
}

QString execValue(const QStringList& commandLine)
{
    QStringList parts;
    for (const QString& argument : commandLine)
        parts << quoteExecArgument(argument);
    // Spaces inside an argument are within quotes by now, so a bare space separates arguments and
    // nothing else.
    return parts.join(QLatin1Char(' '));
}

QString entryText(const QString& executablePath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Reelwright\n"
                          "Comment=Screen recorder\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execValue({executablePath}));
}

bool install(const QString& executablePath, Error* error)
{
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        setError(error, fileError(QStringLiteral("The autostart folder could not be created."), folder));
        return false;
    }
    // The text goes to a temporary file that replaces the entry on commit(), so a failure leaves
    // an earlier entry as it was. A failed write() also makes commit() fail, which is why its
    // result is not looked at separately.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, fileError(QStringLiteral("The autostart entry could not be written."), file.errorString()));
        return false;
    }
    file.write(entryText(executablePath).toUtf8());
    if (!file.commit()) {
        setError(error, fileError(QStringLiteral("The autostart entry could not be written."), file.errorString()));
        return false;
    }
    return true;
}

bool remove(Error* error)
{
    QFile file(entryPath());
    // A missing file counts as success, so removing twice is harmless.
    if (!file.exists())
        return true;
    if (!file.remove()) {
        setError(error, fileError(QStringLiteral("The autostart entry could not be removed."), file.errorString()));
        return false;
    }
    return true;
}

// Tests for the file alone; an entry naming another executable path still counts as installed.
bool isInstalled() { return QFileInfo::exists(entryPath()); }

} // namespace platform::Autostart
