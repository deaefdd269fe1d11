#pragma once

// What the settings store needs of the main window: a way to relabel itself
// after the interface language changed. The main window implements it and
// hands itself to AppSettings::setMainWindow at launch.
//
// Main thread only: changeLanguageText is called on the thread that switched
// the language (the main thread).

class LanguageChangeListener {
public:
    virtual ~LanguageChangeListener() = default;
    virtual void changeLanguageText() = 0;
};
