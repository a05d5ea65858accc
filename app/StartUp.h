#pragma once

namespace vintrel {

// The program: sets up the toolkit, shows the window, runs the event loop until the window is
// closed, then shuts down. Returns the process exit code.
int startUp(int argc, char** argv);

}  // namespace vintrel
