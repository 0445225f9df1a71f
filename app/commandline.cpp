/*
 * Turns the argument list into one Decision without printing or exiting itself. decide() has the
 * parser split the arguments, then settles the outcomes in order: parse error, help, version, too
 * many playlists, no playlist. A lone playlist goes on to playlistDecision(), which uses
 * schemeOf() to tell a web address, a file address and a plain path apart. Failures in either
 * function come back through refusal().
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Gives the texts of this file their translation context.
class Text {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

// Both lines end in a newline because qMain() prints the message with fputs(), which adds none.
CommandLine::Decision refusal(const QString& program, const QString& problem)
{
    return { CommandLine::Action::Refuse, QString(),
        program + QStringLiteral(": ") + problem + QLatin1Char('\n')
            + Text::tr("Try '%1 --help' for more information.").arg(program) + QLatin1Char('\n') };
}

// Whatever starts with a scheme and "://" is an address; everything else is a file path.
QString schemeOf(const QString& argument)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    return scheme.match(argument).captured(1).toLower();
}

// The playlist as the window takes it, or a refusal.
CommandLine::Decision playlistDecision(const QString& program, const QString& argument)
{
    const QString scheme = schemeOf(argument);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // Strict mode reports a malformed address where the default mode would try to mend it.
        const QUrl url(argument, QUrl::StrictMode);
        if (!url.isValid())
            return refusal(program, Text::tr("'%1' is not a valid address.").arg(argument));
        if (url.host().isEmpty())
            return refusal(program, Text::tr("The address '%1' names no host.").arg(argument));
        // The loaders download only addresses that start with the scheme in lower case.
        return { CommandLine::Action::Run, scheme + argument.mid(scheme.size()), QString() };
    }
    QString path = argument;
    if (scheme == QLatin1String("file"))
        path = QUrl(argument).toLocalFile();
    else if (!scheme.isEmpty())
        return refusal(program, Text::tr("The address '%1' is neither http:// nor https://.").arg(argument));
    const QFileInfo file(path);
    // A directory fails isFile() just as a missing path does.
    if (path.isEmpty() || !file.isFile())
        return refusal(program, Text::tr("'%1' is not an existing playlist file.").arg(argument));
    // Resolved against the working directory of this moment, so the path keeps its meaning if that
    // directory changes later.
    return { CommandLine::Action::Run, file.absoluteFilePath(), QString() };
}

} // namespace

namespace CommandLine {

Decision decide(const QStringList& arguments)
{
    const QString program = arguments.isEmpty() ? QStringLiteral("mirovo-player") : QFileInfo(arguments[0]).fileName();
    QCommandLineParser parser;
    parser.setApplicationDescription(Text::tr("Watch live TV, films and shows from IPTV playlists and accounts."));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, Text::tr("Show this help."));
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, Text::tr("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("playlist"),
        Text::tr("An M3U playlist to add or open: a file, or an http:// or https:// address."),
        QStringLiteral("[playlist]"));

    // parse() only reports, where process() would print and exit by itself. An unknown option is
    // refused even beside --help.
    if (!parser.parse(arguments))
        return refusal(program, parser.errorText());
    // Tested before the version and the playlist count, so --help with two playlists still shows
    // the help.
    if (parser.isSet(help))
        return { Action::ShowHelp, QString(), parser.helpText() };
    if (parser.isSet(version)) {
        return { Action::ShowVersion, QString(),
            QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
                + QLatin1Char('\n') };
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return refusal(program, Text::tr("Give one playlist at most, not %1.").arg(positional.size()));
    // The default Decision means Run with an empty playlist.
    if (positional.isEmpty())
        return {};
    return playlistDecision(program, positional[0]);
}

} // namespace CommandLine
