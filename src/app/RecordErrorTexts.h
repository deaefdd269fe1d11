#pragma once
// The one place that turns the coordinator's error codes into what the user
// reads: a heading that says what happened and the detail under it that says
// why, both language texts. Thread-safe.

#include "platform/Error.h"

#include <QString>

struct RecordErrorText {
    QString heading;
    QString detail;
};

// A start that the coordinator refused or that failed.
RecordErrorText recordStartErrorText(const platform::Error& error);
// A recording that ended with an error; `kept` tells whether its file was kept.
RecordErrorText recordFinishErrorText(const platform::Error& error, bool kept);
// Something the user must know of a recording that goes on (its system sound lost).
RecordErrorText recordingWarningText(const platform::Error& error);
