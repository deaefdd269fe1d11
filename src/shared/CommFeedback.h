#pragma once
// Feedback: collects the paths of log files and opens the feedback address
// (the setting "CommFeedbackURL") in the desktop's handler. A mailto: address
// gets a subject and a body that lists the log files, for the user to attach;
// a web address is opened as it is. Nothing is ever sent by the program.
//
// Main thread only.

#include <QString>
#include <QStringList>

class CommFeedback {
public:
    static const QString kFeedbackUrlKey; // "CommFeedbackURL"

    // Adds a log file to mention (missing files and repeats are skipped).
    void addLogFile(const QString& path);
    QStringList logFiles() const { return m_logFiles; }

    // The address that submit() opens, or an empty text when no feedback
    // address is set (or it is not a mailto, http or https address).
    QString feedbackAddress() const;

    // Opens the address; false when there is none or it could not be opened.
    bool submit();

private:
    QStringList m_logFiles;
};
