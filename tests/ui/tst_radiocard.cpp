/*
 * Plays streams from a loopback server in a real main window and checks when the radio card covers
 * the video area and what it shows. initTestCase registers the sound, the film, the logo and the
 * start playlist before the window is built, and the tests then share that one window and server.
 * Each test makes its entry with station(), plays it in the Channels tab, and waits for position
 * reports where the outcome depends on the tracks the player finds. cleanup stops playback after
 * each test, so the next one starts with nothing playing.
 */
#include "loopbackserver.h"
#include "mainwindowtesting.h"
#include "playertesting.h"
#include "testmain.h"
#include "testmedia.h"

#include "player/vlcplayer.h"
#include "ui/mainwindow.h"
#include "ui/radiocard.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

using Tab = MainWindowTestAccess::Tab;
using PlayerTesting::channelEntry;
using PlayerTesting::waitForPositionReports;

// The ampersand and the tags would expose a name that was escaped or stripped on its way to the
// card, since the name is compared whole.
const QString stationName = QStringLiteral("Jazz & Blues <b>FM</b>");
const QString stationPath = QStringLiteral("/station.m4a");
const QString filmPath = QStringLiteral("/film.mp4");
const QString logoPath = QStringLiteral("/logo.png");

// Enough reports for the player to have said whether the stream has a picture.
constexpr int positionReports = 3;

QByteArray logoPng()
{
    QImage logo(64, 64, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    logo.save(&png, "PNG");
    return png.data();
}

// Something is painted on the card: a text or a logo, not one even colour.
int colourCount(const QImage& image)
{
    // Reads one pixel in four. A card of one even colour gives 1 and a null image 0, so the caller
    // asks for more than 1.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace

class TestRadioCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void streamWithoutPictureShowsTheCard_data();
    void streamWithoutPictureShowsTheCard();
    void cardShowsTheStationsLogo();
    void pictureOrStopTakesTheCardAway();
    void infoListsTheStationsSound();

private:
    MediaItem station(const QString& path, bool radio) const;
    RadioCard* card() const { return access->radioCard(); }

    // Declared first and so destroyed last, after the window that plays from it.
    LoopbackServer server;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};

void TestRadioCard::initTestCase()
{
    QVERIFY(server.listen());
    TestMedia::serveFile(server, stationPath, TestMedia::audioOnly(), "audio/mp4");
    TestMedia::serveFile(server, filmPath, TestMedia::film(), "video/mp4");
    LoopbackServer::Response logo;
    logo.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
    logo.body = logoPng();
    server.route(logoPath, logo);
    PlayerTesting::serveStartPlaylist(server, "#EXTM3U\n");

    window = std::make_unique<MainWindow>();
    access = std::make_unique<MainWindowTestAccess>(*window);
    window->resize(1100, 620);
    PlayerTesting::showActive(window.get());
}

void TestRadioCard::cleanup()
{
    access->stopPlayback();
}

void TestRadioCard::cleanupTestCase()
{
    window.reset();
}

// The flag is set apart from what the path serves, so a test can mark a film as a station or leave
// a sound stream unmarked.
MediaItem TestRadioCard::station(const QString& path, bool radio) const
{
    MediaItem item = channelEntry(server.baseUrl().resolved(QUrl(path)), stationName);
    item.radio = radio;
    return item;
}

void TestRadioCard::streamWithoutPictureShowsTheCard_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("cardShown");

    // The flag and the stream vary independently. The last column follows the stream alone: the
    // sound file ends with the card and the film without it, whatever the flag said.
    QTest::newRow("station") << stationPath << true << true;
    QTest::newRow("unmarked stream without picture") << stationPath << false << true;
    QTest::newRow("film") << filmPath << false << false;
    QTest::newRow("station that sends a picture") << filmPath << true << false;
}

// A station is known from its entry at once; anything else once the player knows its tracks.
void TestRadioCard::streamWithoutPictureShowsTheCard()
{
    QFETCH(QString, path);
    QFETCH(bool, radio);
    QFETCH(bool, cardShown);

    access->play(Tab::Channels, station(path, radio));
    // No track is known this soon after play(), so the card can follow only the flag. The film
    // marked as a station shows the card here and has lost it after the reports.
    QCOMPARE(card()->isVisible(), radio);
    waitForPositionReports(access->player(), positionReports);
    QCOMPARE(card()->isVisible(), cardShown);
    if (!cardShown)
        return;
    // geometry() is relative to the card's parent and rect() starts at 0, 0, so the card must sit
    // at its parent's origin with the full size of the video widget.
    QCOMPARE(card()->geometry(), access->videoWidget()->rect());
    QCOMPARE(card()->stationName(), stationName);
    QVERIFY(!card()->showsLogo());
    // With no logo up, a second colour means that something else, such as the name, was painted.
    QVERIFY(colourCount(card()->grab().toImage()) > 1);
}

// Fetched once through the poster cache, with the station's headers, and from memory when the
// station plays again.
void TestRadioCard::cardShowsTheStationsLogo()
{
    MediaItem item = station(stationPath, true);
    item.iconUrl = server.baseUrl().resolved(QUrl(logoPath)).toString();
    item.userAgent = QStringLiteral("StationAgent/1.0");
    server.clearRequests();
    access->play(Tab::Channels, item);
    // The logo comes over the network, so this check is retried. After the second play the same
    // check runs once, without waiting.
    QTRY_VERIFY(card()->showsLogo());
    QCOMPARE(server.requestCount(logoPath), 1);
    const QList<LoopbackServer::Request> requests = server.requests();
    for (const LoopbackServer::Request& request : requests) {
        if (request.url.path() == logoPath)
            QCOMPARE(request.headers.value("user-agent"), QByteArray("StationAgent/1.0"));
    }

    access->stopPlayback();
    access->play(Tab::Channels, item);
    QVERIFY(card()->isVisible());
    QVERIFY(card()->showsLogo());
    QCOMPARE(server.requestCount(logoPath), 1);
}

void TestRadioCard::pictureOrStopTakesTheCardAway()
{
    access->play(Tab::Channels, station(stationPath, false));
    waitForPositionReports(access->player(), positionReports);
    QVERIFY(card()->isVisible());
    access->play(Tab::Channels, station(filmPath, false));
    // Checked before the film has reported anything: starting an unmarked entry takes the card
    // away at once, and the reports must not bring it back.
    QVERIFY(!card()->isVisible());
    waitForPositionReports(access->player(), positionReports);
    QVERIFY(!card()->isVisible());

    access->play(Tab::Channels, station(stationPath, true));
    QVERIFY(card()->isVisible());
    access->stopPlayback();
    QVERIFY(!card()->isVisible());
}

void TestRadioCard::infoListsTheStationsSound()
{
    access->play(Tab::Channels, station(stationPath, true));
    waitForPositionReports(access->player(), positionReports);
    // The button and the dialog are found by their visible texts, so a changed label ends in one
    // of the null checks below.
    QPushButton* info = nullptr;
    for (QPushButton* button : access->controlsRow()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Info"))
            info = button;
    }
    QVERIFY(info != nullptr);
    info->click();
    QDialog* dialog = nullptr;
    // The dialog is looked up after click() has returned, so it must open without a blocking event
    // loop of its own.
    for (QDialog* child : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (child->windowTitle() == QStringLiteral("Stream Info"))
            dialog = child;
    }
    QVERIFY(dialog != nullptr);
    const QString report = dialog->findChild<QPlainTextEdit*>()->toPlainText();
    dialog->close();
    // startsWith() also fixes the order of the first four lines. Their values are those of the
    // served sound file, and the whole report is printed when they differ.
    QVERIFY2(
        report.startsWith(QStringLiteral("Audio codec: mp4a\nSample rate: 48000 Hz\nChannels: 2\nLanguage: eng\n")),
        qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("Audio tracks:\n")));
}

MIROVO_TEST_GUI_MAIN(TestRadioCard)
#include "tst_radiocard.moc"
