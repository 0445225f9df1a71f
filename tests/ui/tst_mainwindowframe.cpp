/*
 * Checks the main window's fixed structure: title and size, top bar, tabs beside the player, and
 * the loading cover. Before each test, init wipes the environment and stores one small playlist
 * file as the only source. Each test then builds its own window, and most of them reach the inner
 * widgets through the access object. Checks that depend on geometry first wait until the window is
 * exposed, because layouts have no final sizes before that.
 */
#include "mainwindowtesting.h"
#include "testmain.h"
#include "ui/mainwindow.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>

// The frame every other part of the window hangs off, with nothing configured.
class TestMainWindowFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One stored playlist source, so the first-start "Add Source" dialog stays away.
    void init()
    {
        TestEnv::wipe();
        const QString playlist = TestEnv::root() + QStringLiteral("/frame.m3u");
        QFile file(playlist);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n");
        // Closing flushes the text to disk, so the window finds a complete playlist when it reads
        // the path.
        file.close();
        QSettings settings(QStringLiteral("Mirovo"), QStringLiteral("Player"));
        // The array is finished by endArray, which records its size of one. The settings object is
        // destroyed at the end of init, which writes out pending values before a test builds a
        // window.
        settings.beginWriteArray(QStringLiteral("sources"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("type"), 0);
        settings.setValue(QStringLiteral("name"), QStringLiteral("Frame"));
        settings.setValue(QStringLiteral("url"), playlist);
        settings.endArray();
    }

    void opensAtItsSizeWithTitle()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Mirovo Player"));
        QCOMPARE(window.size(), QSize(1200, 750));
    }

    void topBarHoldsTheSelectorAndItsButtonsInOrder()
    {
        MainWindow window;
        MainWindowTestAccess access(window);
        QWidget* topBar = access.topBar();
        QVERIFY(topBar != nullptr);
        QCOMPARE(topBar->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QStringList texts;
        // Only direct children are visited, so a label inside another widget is not listed. They
        // come in the order they were added to the bar, and children that are neither label,
        // button nor combo box are skipped.
        for (QObject* child : topBar->children()) {
            if (auto* label = qobject_cast<QLabel*>(child))
                texts << label->text();
            else if (auto* button = qobject_cast<QPushButton*>(child))
                texts << button->text();
            else if (auto* combo = qobject_cast<QComboBox*>(child))
                texts << QStringLiteral("<selector %1>").arg(combo->minimumWidth());
        }
        // The empty string is a label or button without text, and it still has to keep its place
        // between Guide and Library.
        QCOMPARE(texts,
            (QStringList { "Source:", "<selector 220>", "Add Source...", "Edit Source...", "Refresh Playlist", "Guide",
                "", "Library" }));
    }

    void fourTabsInOrderBesideThePlayerAtOneToTwo()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainWindowTestAccess access(window);
        QTabWidget* tabs = access.tabWidget();
        QCOMPARE(tabs->count(), 4);
        QList<int> indices;
        for (MainWindowTestAccess::Tab tab : MainWindowTestAccess::allTabs)
            indices << access.widgets(tab).tabIndex;
        QCOMPARE(indices, (QList<int> { 0, 1, 2, 3 }));
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList { "Live TV", "Movies", "TV Shows", "Channels" }));

        // A splitter becomes the parent of the widgets put into it, so the tab widget's parent is
        // the splitter itself.
        auto* splitter = qobject_cast<QSplitter*>(tabs->parentWidget());
        QVERIFY(splitter != nullptr);
        QCOMPARE(splitter->widget(1), access.playerPanel());
        // The allowed deviation is a tenth of the player's width. At 400 and 800 the difference is
        // 0; at 400 and 700 it is 100, more than the 70 allowed, and the check fails.
        const QList<int> sizes = splitter->sizes();
        // The player's minimum size may shift the split by a few pixels, never the proportion.
        QVERIFY2(qAbs(sizes[1] - 2 * sizes[0]) < sizes[1] / 10,
            qPrintable(QStringLiteral("%1 : %2").arg(sizes[0]).arg(sizes[1])));
    }

    void loadingCoverSpansTheTabAreaAtAnySize()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainWindowTestAccess access(window);
        QWidget* cover = access.loadingOverlay();
        QCOMPARE(cover->parentWidget(), access.tabWidget());
        // Up while the playlist is read, which starts once the window is painted.
        QTRY_VERIFY(cover->isHidden());
        QVERIFY(cover->findChild<QLabel*>() != nullptr);
        QCOMPARE(cover->findChild<QLabel*>()->text(), QStringLiteral("Loading..."));
        for (const QSize size : { QSize(1000, 600), QSize(1400, 900) }) {
            window.resize(size);
            // A resize reaches the child widgets through the event loop, hence the retry. The
            // cover is a child of the tab widget, so its geometry starts at (0, 0) whatever the
            // window's position.
            QTRY_COMPARE(cover->geometry(), QRect(QPoint(0, 0), access.tabWidget()->size()));
        }
        // The panel's geometry is relative to the splitter and the cover's to the tab widget.
        // Subtracting the tab widget's position brings both into one coordinate system.
        QVERIFY(!cover->geometry().intersects(access.playerPanel()->geometry().translated(-access.tabWidget()->pos())));
    }

    void eventsPassTheFilterUnchanged()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The edit is a window of its own, outside the main window, so its keys have to arrive
        // intact merely while a main window exists.
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTest::keyClicks(&edit, QStringLiteral("abc"));
        QCOMPARE(edit.text(), QStringLiteral("abc"));
    }
};

MIROVO_TEST_GUI_MAIN(TestMainWindowFrame)
#include "tst_mainwindowframe.moc"
