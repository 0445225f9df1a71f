#pragma once

#include <QString>
#include <QStringList>

// What the program's arguments ask for, decided before any window or setting exists.
namespace CommandLine {

// The exit status of a start refused for its arguments.
constexpr int usageErrorExitCode = 2;

enum class Action {
    Run,
    ShowHelp,
    ShowVersion,
    Refuse,
};

struct Decision {
    Action action = Action::Run;
    // Run: the playlist to add or select, an http(s) address or an absolute file path; empty when
    // none was given.
    QString playlist;
    // ShowHelp, ShowVersion: the text for the standard output stream. Refuse: what is wrong, for
    // the standard error stream.
    QString message;
};

// `arguments` as QCoreApplication::arguments() gives them: the program first, Qt's own options
// already taken out. A file:// address counts as the local file it names.
Decision decide(const QStringList& arguments);

} // namespace CommandLine
