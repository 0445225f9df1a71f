#include "core/webaddress.h"
#include "testmain.h"

class TestWebAddress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void webAddressesIgnoreTheSchemesCase_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("server");
        QTest::newRow("http") << "http://example.com/list.m3u" << true << true;
        QTest::newRow("capital HTTPS") << "HTTPS://example.com/list.m3u" << true << true;
        QTest::newRow("mixed case") << "Http://example.com:8080" << true << true;
        QTest::newRow("no host") << "http://" << true << false;
        QTest::newRow("not a url") << "not a url" << false << false;
        QTest::newRow("local file") << "/home/user/list.m3u" << false << false;
        QTest::newRow("other scheme") << "ftp://example.com/list.m3u" << false << false;
        QTest::newRow("scheme without slashes") << "http:example.com" << false << false;
        QTest::newRow("file next to a web name") << "https.m3u" << false << false;
    }

    void webAddressesIgnoreTheSchemesCase()
    {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QFETCH(bool, server);
        QCOMPARE(isWebAddress(address), web);
        QCOMPARE(isServerAddress(address), server);
    }

    void passwordsLeaveAndReturnExactly_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("stripped");
        QTest::addColumn<QString>("secret");
        QTest::newRow("panel link") << "http://panel.test:8080/get.php?username=viewer&password=s3cret&type=m3u_plus"
                                    << "http://panel.test:8080/get.php?username=viewer&password=&type=m3u_plus"
                                    << "s3cret";
        QTest::newRow("password last, encoded") << "HTTP://panel.test/get.php?username=v&password=p%26w%2B1"
                                                << "HTTP://panel.test/get.php?username=v&password="
                                                << "p%26w%2B1";
        QTest::newRow("user info") << "https://viewer:pa:ss@host.test/list.m3u"
                                   << "https://viewer:@host.test/list.m3u"
                                   << "pa:ss";
        QTest::newRow("at sign in the password") << "http://viewer:p@ss@host.test/"
                                                 << "http://viewer:@host.test/"
                                                 << "p@ss";
        QTest::newRow("both forms, an empty value between")
            << "http://u:one@host.test/x?password=&password=two#password=frag"
            << "http://u:@host.test/x?password=&password=#password=frag"
            << "one\n\ntwo";
        QTest::newRow("no password") << "http://host.test/get.php?username=v&type=m3u"
                                     << "http://host.test/get.php?username=v&type=m3u" << QString();
        QTest::newRow("empty password") << "http://u:@host.test/x?password="
                                        << "http://u:@host.test/x?password=" << QString();
        QTest::newRow("a similar item name") << "http://host.test/x?oldpassword=kept"
                                             << "http://host.test/x?oldpassword=kept" << QString();
        QTest::newRow("local file") << "/lists/x?password=kept"
                                    << "/lists/x?password=kept" << QString();
    }

    void passwordsLeaveAndReturnExactly()
    {
        QFETCH(QString, address);
        QFETCH(QString, stripped);
        QFETCH(QString, secret);
        const AddressPassword split = splitAddressPassword(address);
        QCOMPARE(split.address, stripped);
        QCOMPARE(split.secret, secret);
        QCOMPARE(joinAddressPassword(split.address, split.secret), address);
    }

    // An address changed behind the program's back is used as it stands, never patched wrongly.
    void aSecretThatDoesNotFitLeavesTheAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("secret");
        QTest::newRow("value present") << "http://host.test/x?password=typed"
                                       << "stored";
        QTest::newRow("item gone") << "http://host.test/x?username=v"
                                   << "stored";
        QTest::newRow("more parts than places") << "http://host.test/x?password="
                                                << "a\nb";
        QTest::newRow("no secret") << "http://host.test/x?password=" << QString();
    }

    void aSecretThatDoesNotFitLeavesTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, secret);
        QCOMPARE(joinAddressPassword(address, secret), address);
    }
};

MIROVO_TEST_CORE_MAIN(TestWebAddress)
#include "tst_webaddress.moc"
