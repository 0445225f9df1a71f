#include "playertesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testfiles.h"
#include "testmedia.h"

#include "app/displayplatform.h"
#include "player/vlcplayer.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class MainWindowTestAccess {
public:
    explicit MainWindowTestAccess(MainWindow& window)
        : w(window)
    {
    }

    QWidget* videoWidget() const { return w.videoWidget; }
    VlcPlayer* player() const { return w.vlcPlayer; }

private:
    MainWindow& w;
};

// The window in a Wayland session without XWayland, started the way the program starts: it comes
// up without an X display, says why there is no video, and plays without handing libVLC a window.
class TestXWaylandNotice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Spares the start-up its "Add Source" dialog.
        QVERIFY(folder.isValid());
        const QString playlist = folder.filePath(QStringLiteral("tv.m3u"));
        QVERIFY(TestFiles::writeFile(playlist, "#EXTM3U\n#EXTINF:-1,Channel\nhttp://media.example.invalid/tv.ts\n"));
        SourceTesting::storeStartPlaylist(QStringLiteral("Playlist"), playlist);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    }

    void theVideoAreaSaysVideoNeedsXWayland()
    {
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();

        const QList<QLabel*> labels = access.videoWidget()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        QVERIFY(labels[0]->isVisible());
        QCOMPARE(labels[0]->text(),
            QStringLiteral("Video needs XWayland. Without an X11 display the player cannot show video here."));
    }

    void playsWithoutAWindowForTheVideo()
    {
        MainWindow window;
        MainWindowTestAccess access(window);
        window.show();

        VlcPlayer* player = access.player();
        player->play(QUrl::fromLocalFile(TestMedia::film()).toString(), false);
        PlayerTesting::waitForPositionReports(player, 3);
        QVERIFY(player->isPlaying());
        player->stop();
    }

private:
    QTemporaryDir folder;
};

int main(int argc, char** argv)
{
    TestEnv::isolate();
    // A Wayland session with no X display at all, and no compositor at the given address.
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "mirovo-test-no-compositor");
    qputenv("XDG_SESSION_TYPE", "wayland");
    DisplayPlatform::applyToProcess();
    QApplication app(argc, argv);
    TestEnv::applyNames();
    TestXWaylandNotice test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xwaylandnotice.moc"
