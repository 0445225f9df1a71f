/*
 * Drives windows, dialogs, the player and the provider code so that they ask for their texts,
 * while an installed translator records each request. The template is parsed once into a set of
 * context and text pairs before the first test function runs. After each function, cleanup()
 * drains the recorder and compares its pairs with that set, so the functions themselves mostly
 * just provoke lookups. A text that no function provokes is not checked.
 */
#include "sourcetesting.h"
#include "testenv.h"
#include "testfiles.h"
#include "testmain.h"

#include "core/records.h"
#include "player/vlcplayer.h"
#include "providers/streviaanswer.h"
#include "providers/streviaclient.h"
#include "providers/xtreamclient.h"
#include "sources/sourcedialog.h"
#include "ui/mainwindow.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <utility>

namespace {

using Text = QPair<QString, QString>; // context, source text

// Looks nothing up and translates nothing: it only notes what the program asks for. libVLC's
// event thread asks too, hence the lock.
class LookupRecorder : public QTranslator {
public:
    // A translator with no file loaded counts as empty, and installTranslator() returns false for
    // an empty one, which would fail initTestCase().
    bool isEmpty() const override { return false; }

    // The null string sends Qt on to the next translator and finally to the source text. The
    // widgets therefore keep their English texts, by which the tests find them.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A capital after the Q marks a Qt class: "QFileDialog" is skipped, while a context such
        // as "Queue" is recorded.
        const QString contextName = QString::fromUtf8(context);
        // Qt's own widgets look up their texts under their class names.
        if (contextName.size() > 1 && contextName[0] == u'Q' && contextName[1].isUpper())
            return QString();
        const QMutexLocker locker(&mutex);
        // Disambiguation and plural count are dropped, so requests that differ only in those
        // become one entry.
        lookups.insert({ contextName, QString::fromUtf8(sourceText) });
        return QString();
    }

    // Emptying the set here keeps the lookups of one test function out of the verdict on the next.
    QSet<Text> take()
    {
        const QMutexLocker locker(&mutex);
        return std::exchange(lookups, {});
    }

private:
    // QTranslator declares translate() const, so what it changes has to be mutable.
    mutable QMutex mutex;
    mutable QSet<Text> lookups;
};

// A file that does not open gives an empty set, which initTestCase() rejects. A parse error also
// ends the loop, with the pairs read up to there.
QSet<Text> readTemplate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<Text> texts;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A context's name precedes its messages, so the last name read applies to each source
        // text until the next one.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            texts.insert({ context, xml.readElementText() });
    }
    return texts;
}

QString describe(const Text& text)
{
    return text.first + QStringLiteral(": \"") + text.second + QLatin1Char('"');
}

// The first child of type W of `root` whose `text` reads `value`.
template <typename W, typename Getter> W* childWith(const QWidget& root, Getter text, const QString& value)
{
    // The search covers the whole widget tree below `root`. The result is null when nothing
    // matches, so callers check it before use.
    const QList<W*> children = root.findChildren<W*>();
    const auto found
        = std::find_if(children.cbegin(), children.cend(), [&](const W* child) { return (child->*text)() == value; });
    return found != children.cend() ? *found : nullptr;
}

bool anyListFilled(const QWidget& root)
{
    const QList<QListWidget*> lists = root.findChildren<QListWidget*>();
    return std::any_of(lists.cbegin(), lists.cend(), [](const QListWidget* list) { return list->count() > 0; });
}

} // namespace

// Every text the program asks its translator for is one the committed translation template holds,
// under the same context. A tr() on a variable, or under a context that lupdate does not file it
// in, compiles and shows its English text, but no translation would ever reach it.
class TestTranslatableTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A path that is not found comes back empty, the file then fails to open, and the check
        // below stops the run.
        templateTexts = readTemplate(QFINDTESTDATA("../../translations/mirovo-player.ts"));
        QVERIFY(!templateTexts.isEmpty());
        QVERIFY(QCoreApplication::installTranslator(&recorder));
    }

    void init() { TestEnv::wipe(); }

    // The lookups of the test function just run, all of them known to the template.
    void cleanup()
    {
        // Taken before any check can return, so a failure leaves nothing behind for the next
        // function. The function's local objects are gone by now, so lookups from their
        // destructors count too.
        const QSet<Text> lookups = recorder.take();
        // Without this, a function that provoked no lookup would pass, having nothing unknown.
        QVERIFY2(!lookups.isEmpty(), "nothing was looked up");
        QStringList unknown;
        for (const Text& text : lookups) {
            if (!templateTexts.contains(text))
                unknown << describe(text);
        }
        // A QSet has no fixed order; sorting keeps the failure message the same from run to run.
        unknown.sort();
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char('\n'))));
    }

    void windowTexts()
    {
        const QString playlist = TestEnv::root() + QStringLiteral("/texts.m3u");
        QVERIFY(TestFiles::writeFile(
            playlist, "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n"));
        SourceTesting::storeStartPlaylist(QStringLiteral("Texts"), playlist);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Runs the event loop while it waits, so the list may fill after the window has appeared.
        QTRY_VERIFY(anyListFilled(window));

        QLineEdit* searchAll
            = childWith<QLineEdit>(window, &QLineEdit::placeholderText, QStringLiteral("Search all channels..."));
        QVERIFY(searchAll != nullptr);
        // Matches the one channel in the playlist written above.
        QTest::keyClicks(searchAll, QStringLiteral("One"));
        QPushButton* info = childWith<QPushButton>(window, &QPushButton::text, QStringLiteral("Info"));
        QVERIFY(info != nullptr);
        // Nothing is checked after the click: it is made for the lookups it causes, which
        // cleanup() judges.
        QTest::mouseClick(info, Qt::LeftButton);
    }

    void sourceDialogTexts()
    {
        // Neither dialog is shown, so what counts are the texts requested while they are built and
        // destroyed, once without a source and once with one.
        const SourceDialog adding(nullptr, nullptr);
        const SourceConfig account
            = SourceTesting::accountSource(QStringLiteral("Account"), QUrl(QStringLiteral("http://127.0.0.1:9")));
        const SourceDialog editing(nullptr, &account);
    }

    void playerTexts()
    {
        // Declared before the player, so that it is destroyed after it.
        QWidget video;
        VlcPlayer player(&video, nullptr);
        // Asked before anything is played, so this covers the text for that state.
        QVERIFY(!player.mediaInfoText().isEmpty());
        player.play(QStringLiteral("no scheme"), false, QString());
    }

    void providerMessages()
    {
        // Three failures: text that is not JSON, an error status with no message, and a success
        // whose data is empty.
        QVERIFY(!readStreviaAnswer("not json").ok);
        QVERIFY(!readStreviaAnswer(R"({"status":"error"})").ok);
        QVERIFY(!readStreviaAnswer(R"({"status":"success","data":{}})").ok);

        // The callbacks write to these flags by reference, so each is declared before its client
        // and outlives it. They ignore the outcome and note only that an answer came.
        bool xtreamAnswered = false;
        XtreamClient xtream(nullptr);
        xtream.configure(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("u"), QStringLiteral("p"));
        xtream.testLogin([&](bool, const QString&) { xtreamAnswered = true; });

        bool streviaAnswered = false;
        // Stored before the client is made, so the address is in place whenever the client reads
        // it.
        QSettings(QStringLiteral("Mirovo"), QStringLiteral("Player"))
            .setValue(QStringLiteral("streviaBaseUrl"), QStringLiteral("http://127.0.0.1:9"));
        StreviaClient strevia(nullptr);
        strevia.resolve(QStringLiteral("key"), QString(),
            [&](bool, const StreviaClient::Credentials&, const QString&) { streviaAnswered = true; });
        // Both answers must arrive before the function ends, or the lookups behind their messages
        // could miss cleanup().
        QTRY_VERIFY(xtreamAnswered && streviaAnswered);
    }

    void episodeName()
    {
        Episode episode;
        episode.season = 1;
        episode.episodeNumber = 2;
        episode.title = QStringLiteral("Pilot");
        // The wording does not matter here, only that a name was built and its lookups recorded.
        QVERIFY(!mediaItemFromEpisode(episode, QStringLiteral("Show")).name.isEmpty());
    }

private:
    LookupRecorder recorder;
    QSet<Text> templateTexts;
};

MIROVO_TEST_GUI_MAIN(TestTranslatableTexts)
#include "tst_translatabletexts.moc"
