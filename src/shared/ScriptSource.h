#pragma once
// The program's built-in scripts, read from the resources folder.
// Thread-safe.

#include <QString>

class ScriptSource {
public:
    ScriptSource() = delete;

    // The script that opens the desktop's sound settings
    // (resources/scripts/open-sound-settings.sh); a null text when missing.
    static QString SystemPreferencesSoundScript();
};
