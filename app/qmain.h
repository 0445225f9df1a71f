#pragma once

// The whole program: logging rules, application object, command line, theme, main window, event
// loop. Returns the event loop's exit code, or 0 after the help or the version and
// CommandLine::usageErrorExitCode for arguments it refuses, without opening a window.
int qMain(int argc, char** argv);
