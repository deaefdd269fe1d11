#pragma once
// Handing buffers to a recording's writer from tests the way a capture
// queue would, but waiting while the writer is busy instead of dropping, so
// that the file is complete and the checks exact; and finishing it.
//
// Threading: the test's thread, as a capture queue's.

#include "recording/ZTAVWritter.h"
#include "support/SyntheticMedia.h"

#include <QVariantMap>
#include <utility>
#include <vector>

namespace writerfeed {

// Each buffer must be taken (a gtest failure otherwise).
void feed(ZTAVWritter& writer, const std::vector<synthetic::TimedBuffer>& buffers);
// Finishes and waits for the callback (60 s at most): (success,
// information).
std::pair<bool, QVariantMap> finish(ZTAVWritter& writer);

} // namespace writerfeed
