namespace taper {

#pragma once

// The desktop program from the application object to the end of its event
// loop: the splash shows while the main window is built and its first
// results are computed; the window appears once its start-up countdown has
// run out (about three seconds). Returns the event loop's status.
int runDesktopProgram(int& argc, char** argv);

} // namespace taper
