/*
 * Feeds argument lists to CommandLine::decide and compares the action, playlist and message that
 * come back with a table. initTestCase runs first and prepares what the rows lean on: a real
 * playlist file, the working directory and the application version. Qt Test then fills the table
 * from decides_data and calls decides once for each row. The working directory and the version
 * belong to the whole process, so they stay set for the entire run.
 */
#include "testmain.h"

#include "app/commandline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using CommandLine::Action;

// Lets a table column hold the enum and QFETCH read it back; it has to stand before the first
// addColumn<Action>.
Q_DECLARE_METATYPE(CommandLine::Action)

// What the program's arguments decide, before a window exists.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // If a check fails here, Qt Test runs none of the rows, which would make no sense without this
    // folder.
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("lists")));
        // Opening for writing is enough to create the file. It stays empty, so the rows that
        // accept it need only its existence, and the space in its name has to survive.
        QFile playlist(folder.filePath(QStringLiteral("lists/tv list.m3u")));
        QVERIFY(playlist.open(QIODevice::WriteOnly));
        // The relative rows, such as "lists/gone.m3u", are resolved against this directory.
        QVERIFY(QDir::setCurrent(folder.path()));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    }

    void decides_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        // Filled in Run rows only; a run without arguments leaves it empty too.
        QTest::addColumn<QString>("playlist");
        // Run: nothing. Help: a part of the text. Refuse: the problem, after the program's name.
        QTest::addColumn<QString>("message");

        const QString file = folder.filePath(QStringLiteral("lists/tv list.m3u"));
        const QString address = QStringLiteral("http://example.com:8080/get.php?type=m3u&user=a");
        QTest::newRow("nothing") << QStringList() << Action::Run << QString() << QString();
        QTest::newRow("http") << QStringList { address } << Action::Run << address << QString();
        QTest::newRow("https in capitals") << QStringList { "HTTPS://Example.com/TV.m3u8" } << Action::Run
                                           << "https://Example.com/TV.m3u8" << QString();
        QTest::newRow("absolute file") << QStringList { file } << Action::Run << file << QString();
        // A relative path comes back absolute, equal to the path in the row above.
        QTest::newRow("relative file") << QStringList { "lists/tv list.m3u" } << Action::Run << file << QString();
        QTest::newRow("file address") << QStringList { QUrl::fromLocalFile(file).toString() } << Action::Run << file
                                      << QString();
        QTest::newRow("after --") << QStringList { "--", address } << Action::Run << address << QString();

        QTest::newRow("--help") << QStringList { "--help" } << Action::ShowHelp << QString() << "[playlist]";
        // Help wins over a playlist given with it, and the playlist is dropped from the decision.
        QTest::newRow("-h with a playlist")
            << QStringList { "-h", address } << Action::ShowHelp << QString() << "--version";
        QTest::newRow("--version") << QStringList { "--version" } << Action::ShowVersion << QString()
                                   << "Mirovo Player 1.2.3\n";
        QTest::newRow("-v") << QStringList { "-v" } << Action::ShowVersion << QString() << "Mirovo Player 1.2.3\n";

        // Each of the two would be accepted alone, so only their number causes the refusal; the
        // program's own name is not counted.
        QTest::newRow("two playlists") << QStringList { address, file } << Action::Refuse << QString()
                                       << "Give one playlist at most, not 2.";
        QTest::newRow("unknown option") << QStringList { "--fullscreen" } << Action::Refuse << QString()
                                        << "Unknown option 'fullscreen'.";
        QTest::newRow("missing file") << QStringList { "lists/gone.m3u" } << Action::Refuse << QString()
                                      << "'lists/gone.m3u' is not an existing playlist file.";
        // The folder exists, so existence alone must not be enough.
        QTest::newRow("folder") << QStringList { "lists" } << Action::Refuse << QString()
                                << "'lists' is not an existing playlist file.";
        // One empty argument is not the same as no argument: the list has one element and is
        // refused, while the "nothing" row runs.
        QTest::newRow("empty") << QStringList { "" } << Action::Refuse << QString()
                               << "'' is not an existing playlist file.";
        QTest::newRow("missing file address") << QStringList { "file:///nowhere/tv.m3u" } << Action::Refuse << QString()
                                              << "'file:///nowhere/tv.m3u' is not an existing playlist file.";
        QTest::newRow("ftp") << QStringList { "ftp://example.com/tv.m3u" } << Action::Refuse << QString()
                             << "The address 'ftp://example.com/tv.m3u' is neither http:// nor https://.";
        QTest::newRow("rtsp in capitals") << QStringList { "RTSP://example.com/live" } << Action::Refuse << QString()
                                          << "The address 'RTSP://example.com/live' is neither http:// nor https://.";
        QTest::newRow("http without host") << QStringList { "http:///tv.m3u" } << Action::Refuse << QString()
                                           << "The address 'http:///tv.m3u' names no host.";
        QTest::newRow("https alone") << QStringList { "HTTPS://" } << Action::Refuse << QString()
                                     << "The address 'HTTPS://' names no host.";
        // The space in the host makes the address unparsable, which gets its own message instead
        // of the one about a missing host.
        QTest::newRow("broken address") << QStringList { "http://exa mple.com/tv.m3u" } << Action::Refuse << QString()
                                        << "'http://exa mple.com/tv.m3u' is not a valid address.";
    }

    void decides()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, playlist);
        QFETCH(QString, message);

        // The program's path goes first, as in QCoreApplication::arguments(), and must not be
        // taken for a playlist.
        const CommandLine::Decision decision
            = CommandLine::decide(QStringList { QStringLiteral("/usr/bin/mirovo-player") } + arguments);
        QCOMPARE(decision.action, action);
        QCOMPARE(decision.playlist, playlist);
        switch (action) {
        case Action::Run:
            QCOMPARE(decision.message, QString());
            break;
        case Action::ShowHelp:
        case Action::ShowVersion:
            // Only a part is compared, so the help text may be reworded around it; a refusal below
            // is compared whole.
            QVERIFY2(decision.message.contains(message), qPrintable(decision.message));
            break;
        case Action::Refuse:
            QCOMPARE(
                decision.message, "mirovo-player: " + message + "\nTry 'mirovo-player --help' for more information.\n");
            break;
        }
    }

private:
    // A member, so that the folder outlives every row; it is deleted along with the test object.
    QTemporaryDir folder;
};

MIROVO_TEST_CORE_MAIN(TestCommandLine)
#include "tst_commandline.moc"
