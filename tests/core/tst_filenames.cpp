/*
 * Checks the file stems that fileStemFor makes from names. A name of plain letters, digits, _ and
 * - stays as it is; otherwise the other characters become _ and a dot with eight digest digits
 * follows.
 */
#include "core/filenames.h"
#include "testmain.h"

class TestFileNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        // Digests from sha256sum of the names' UTF-8.
        QTest::newRow("clean name kept") << QStringLiteral("My_List-1") << QStringLiteral("My_List-1");
        QTest::newRow("empty") << QString() << QString();
        // This name and the next both reduce to "____"; only the digest keeps their files apart.
        QTest::newRow("Cyrillic") << QStringLiteral("Кино") << QStringLiteral("____.023e16cc");
        QTest::newRow("other Cyrillic") << QStringLiteral("Дети") << QStringLiteral("____.34e15a30");
        QTest::newRow("spaces and brackets") << QStringLiteral("My TV (HD)") << QStringLiteral("My_TV__HD_.cfa5cc64");
        QTest::newRow("a space where the clean name has _")
            << QStringLiteral("My TV") << QStringLiteral("My_TV.ea4e8af8");
        QTest::newRow("_ as is") << QStringLiteral("My_TV") << QStringLiteral("My_TV");
        QTest::newRow("path characters") << QStringLiteral("../a/b\\c") << QStringLiteral("___a_b_c.f3969344");
        // A dot is replaced too, so an unchanged name can never look like one with a digest.
        QTest::newRow("a dot") << QStringLiteral("a.b") << QStringLiteral("a_b.2e7336dc");
        // The emoji takes two UTF-16 units in a QString but must give a single _.
        QTest::newRow("one _ per character") << QStringLiteral("😀x") << QStringLiteral("_x.10f5e9cd");
    }

    void stems()
    {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        QCOMPARE(fileStemFor(name), stem);
    }
};

MIROVO_TEST_CORE_MAIN(TestFileNames)
#include "tst_filenames.moc"
