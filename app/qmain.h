#pragma once

// The whole program: logging rules, application object, theme, main window, event loop.
// Returns the event loop's exit code.
int qMain(int argc, char** argv);
