#pragma once
// Start-up and the main event loop of the program. Main thread only.

namespace app {

int runApplication(int argc, char** argv);

} // namespace app
