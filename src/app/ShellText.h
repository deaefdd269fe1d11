#pragma once
// Short forms for the shell's language look-ups. Thread-safe (Lang is).

#include "shared/Lang.h"

#include <QString>

// The text of a language key ("Section:Key") in the current language.
inline QString langText(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}
