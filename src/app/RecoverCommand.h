#pragma once
// The command-line form of the recovery at launch, for users and tests:
//
//   reelwright --recover FILE...
//
// finishes each recording left unfinished by a crash (and merges its
// microphone track beside it), prints one line per file, and exits: 0 when
// every file plays afterwards, 1 when one could not be finished, 2 when one
// is not a recording of this program (it is left as it is). No window and no
// display are needed.
//
// Main thread, before any QApplication exists.

namespace app {

// The command's exit status when the arguments ask for it; -1 otherwise.
int runRecoverCommandIfAsked(int argc, char** argv);

} // namespace app
