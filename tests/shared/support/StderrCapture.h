#pragma once
// Collects what this process writes to standard error (the system log's
// echo) while the object lives.

#include <QString>

namespace testsupport {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    // What was written so far.
    QString text();

private:
    int m_saved = -1;
    int m_file = -1;
};

} // namespace testsupport
