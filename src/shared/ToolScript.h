#pragma once
// Runs the program's own shell scripts (from the resources) with /bin/sh.
// Values reach a script only as its positional arguments ("$1", "$2", ...),
// never as part of its text, so no value can change what a script does.
//
// "Compiling" is a syntax check (sh -n). A script that fails while running
// still counts as run: the failure shows only in the system log.
//
// Thread-safe; blocks the calling thread until the script ends (at most
// kRunTimeoutMs, after which it is killed and the run logged as failed).

#include "platform/Error.h"

#include <QString>
#include <QStringList>

class ToolScript {
public:
    ToolScript() = delete;

    static constexpr int kRunTimeoutMs = 60000;

    // Yes when the script passed the syntax check (whatever happened when it
    // ran); no for an absent or empty source or a syntax error. The error
    // slot is left untouched.
    static bool loadScriptWithSource(const QString& source, platform::Error* error = nullptr);
    static bool loadScriptWithSource(const QString& source, const QStringList& arguments,
                                     platform::Error* error = nullptr);
};
