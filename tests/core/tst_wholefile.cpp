#include "core/wholefile.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    return writeFileWhole(path, [&text](QIODevice& file) { return file.write(text) == text.size(); });
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestWholeFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A reader that opened a FIFO or read a link to /dev/zero to its end would never return.
    void nonFilesAreNeitherReadNorReplaced_data()
    {
        TestFiles::addNonFileRows({ QStringLiteral("fifo"), QStringLiteral("link to a fifo"),
            QStringLiteral("link to /dev/zero"), QStringLiteral("folder"), QStringLiteral("link to nothing") });
    }

    void nonFilesAreNeitherReadNorReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(bool, writable);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cache.json"));
        QVERIFY(TestFiles::placeNonFile(path, kind));
        const QStringList before = entriesOf(folder.path());

        QVERIFY(!readFileWhole(path, 1024).has_value());
        if (writable)
            QVERIFY(!writeText(path, "new"));
        QVERIFY(TestFiles::holdsNonFile(path, kind));
        QCOMPARE(entriesOf(folder.path()), before);
    }

    void regularFilesAreReadUpToTheBound_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("throughALink");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty") << QByteArray() << false << true;
        QTest::newRow("at the bound") << QByteArray(16, 'x') << false << true;
        QTest::newRow("above the bound") << QByteArray(17, 'x') << false << false;
        QTest::newRow("through a link") << QByteArray("{}") << true << true;
        QTest::newRow("above the bound, through a link") << QByteArray(17, 'x') << true << false;
    }

    void regularFilesAreReadUpToTheBound()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, throughALink);
        QFETCH(bool, read);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("file"));
        QVERIFY(TestFiles::writeFile(file, contents));
        const QString path = throughALink ? folder.filePath(QStringLiteral("link")) : file;
        if (throughALink)
            QVERIFY(QFile::link(file, path));

        const std::optional<QByteArray> found = readFileWhole(path, 16);
        QCOMPARE(found.has_value(), read);
        if (read)
            QCOMPARE(*found, contents);
    }

    void aLinkToARegularFileIsWrittenThrough()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("file"));
        const QString link = folder.filePath(QStringLiteral("link"));
        QVERIFY(TestFiles::writeFile(file, "old"));
        QVERIFY(QFile::link(file, link));

        QVERIFY(writeText(link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(TestFiles::readFile(file), QByteArray("new"));
        QCOMPARE(entriesOf(folder.path()), (QStringList { QStringLiteral("file"), QStringLiteral("link") }));
    }
};

MIROVO_TEST_CORE_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
