/*
 * Operates the source dialog through its real widgets and checks the SourceConfig it hands back,
 * along with the files and requests it causes. A typical test opens the dialog for a new or stored
 * source, picks a type, fills the fields, clicks OK and reads config(). The numeric value of
 * SourceType doubles as combo box index and page index: 0 for a playlist, 1 for an account, 2 for
 * a subscription. Playlist copies are looked up in the application data folder, and login tests
 * talk to a local XtreamFixture server.
 */
#include "sources/sourcedialog.h"
#include "testfiles.h"
#include "testmain.h"
#include "xtreamfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

// Gives the tests the dialog's own widgets and the input steps a user would make. It holds only a
// reference, so it may be used only while the dialog lives; aTestStillRunningWhenTheDialogCloses
// stops using it before destroying the dialog.
class SourceDialogTestAccess {
public:
    explicit SourceDialogTestAccess(SourceDialog& dialog)
        : d(dialog)
    {
    }

    QComboBox* typeCombo() const { return d.typeCombo; }
    QStackedWidget* pageStack() const { return d.pageStack; }
    QLineEdit* m3uNameEdit() const { return d.m3uNameEdit; }
    QLineEdit* m3uUrlEdit() const { return d.m3uUrlEdit; }
    QLineEdit* xtreamNameEdit() const { return d.xtreamNameEdit; }
    QLineEdit* serverUrlEdit() const { return d.serverUrlEdit; }
    QLineEdit* usernameEdit() const { return d.usernameEdit; }
    QLineEdit* passwordEdit() const { return d.passwordEdit; }
    QCheckBox* showPasswordCheck() const { return d.showPasswordCheck; }
    QComboBox* liveFormatCombo() const { return d.liveFormatCombo; }
    QLabel* testStatusLabel() const { return d.testStatusLabel; }
    QLineEdit* subscriptionKeyEdit() const { return d.subscriptionKeyEdit; }
    QLineEdit* userAgentEdit(SourceType type) const { return d.userAgentEdit(type); }
    // The guide fields of the playlist page (0) or the account page (1).
    QLineEdit* guideUrlEdit(int page) const { return page == 0 ? d.m3uGuide.url : d.xtreamGuide.url; }
    // Only pages 0 and 1 have guide fields. Any value other than 0 picks the account page, so
    // never pass the subscription page's 2.
    QDoubleSpinBox* guideShiftSpin(int page) const
    {
        return page == 0 ? d.m3uGuide.shiftHours : d.xtreamGuide.shiftHours;
    }

    // Finds a button by its exact visible text among all descendants, hidden ones included. A null
    // result is meaningful: the tests use it to show that a new source has no Delete Source
    // button.
    QPushButton* button(const QString& text) const
    {
        const QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    QPushButton* okButton() const { return d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok); }

    // Picks a type the way a user does with the keyboard on the closed combo box.
    void chooseType(SourceType type) const
    {
        // Home goes to the first entry and each Down moves one further, so Strevia with value 2
        // takes two presses. This holds only while the entries follow the order of the enum, which
        // aNewDialogOffersAnXtreamAccount checks.
        d.typeCombo->setFocus();
        QTest::keyClick(d.typeCombo, Qt::Key_Home);
        for (int i = 0; i < int(type); ++i)
            QTest::keyClick(d.typeCombo, Qt::Key_Down);
    }

    void type(QLineEdit* edit, const QString& text) const
    {
        // The old text is selected and deleted first. Typing therefore replaces what a stored
        // source had filled in, and an empty text leaves the field empty.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Key events carry Latin-1 only; other text arrives as a paste would.
        const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
        // "My List" is typed key by key, while "Кино" starts at U+041A, beyond the limit of 0x100,
        // and is inserted in one piece.
        if (latin1)
            QTest::keyClicks(edit, text);
        else
            edit->insert(text);
    }

    QStringList rowLabels(int page) const
    {
        // Walks the form's rows from top to bottom. A row without a label item, or whose label
        // item is no QLabel, adds an empty string, so the list keeps one entry per row and
        // positions can be compared.
        auto* form = qobject_cast<QFormLayout*>(d.pageStack->widget(page)->layout());
        QStringList labels;
        for (int row = 0; row < form->rowCount(); ++row) {
            auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)
                    ? form->itemAt(row, QFormLayout::LabelRole)->widget()
                    : nullptr);
            labels << (label != nullptr ? label->text() : QString());
        }
        return labels;
    }

private:
    SourceDialog& d;
};

namespace {

using TestFiles::readFile;
using TestFiles::writeFile;

// Runs `answer` on the message box that opens next; the box's own event loop keeps the caller
// blocked meanwhile, so it is found by polling.
void answerNextMessageBox(QObject* owner, std::function<void(QMessageBox*)> answer)
{
    // Call this before the action that opens the box, because that action doesn't return until the
    // box is closed. The timer belongs to owner, so if no box ever opens, polling ends when owner
    // is destroyed.
    auto* poll = new QTimer(owner);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        // The active modal widget may be null or some other dialog. The cast lets both pass until
        // a message box is there.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        // Stopping first keeps a second tick from answering again. Deletion is deferred because
        // this very lambda belongs to the timer's connection and is still running.
        poll->stop();
        poll->deleteLater();
        answer(box);
    });
    poll->start();
}

QString playlistsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/playlists");
}

// A folder that doesn't exist gives an empty list. Comparing the full list shows that no stray
// copies were left beside the expected one.
QStringList playlistsFolderEntries()
{
    return QDir(playlistsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// The tests compare this text byte by byte with the copy, so any change made while copying would
// show.
const QByteArray playlistText = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n";

// Sets only what every row needs; the other fields keep the defaults of SourceConfig until a row
// fills them.
SourceConfig makeSource(SourceType type, const QString& name)
{
    SourceConfig source;
    source.type = type;
    source.name = name;
    return source;
}

} // namespace

// Test data columns travel through QVariant, which needs these declarations before the first
// addColumn or QFETCH with the types.
Q_DECLARE_METATYPE(SourceConfig)
Q_DECLARE_METATYPE(SourceType)

// The dialog in which a source is entered: its pages, the record it gives, the copy of a local
// playlist, the login test and the confirmation of a deletion.
class TestSourceDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows don't
    // see each other's playlist copies.
    void init()
    {
        TestEnv::wipe();
        scriptOwner = std::make_unique<QObject>();
    }
    // Runs after a failed test too. Destroying the owner removes a timer that is still polling,
    // which could otherwise answer a message box of a later test.
    void cleanup() { scriptOwner.reset(); }

    void aNewDialogOffersAnXtreamAccount()
    {
        SourceDialog dialog(nullptr, nullptr);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Source"));
        QCOMPARE(dialog.minimumWidth(), 420);
        QComboBox* types = access.typeCombo();
        QCOMPARE(types->count(), 3);
        const QStringList texts { "M3U Playlist", "Xtream Codes", "Strevia" };
        for (int i = 0; i < types->count(); ++i) {
            QCOMPARE(types->itemText(i), texts[i]);
            // The entry's data must equal its index, since the other tests use the type's number
            // for both the entry and the page.
            QCOMPARE(types->itemData(i).toInt(), i);
        }
        QCOMPARE(types->currentText(), QStringLiteral("Xtream Codes"));
        QCOMPARE(access.pageStack()->currentIndex(), 1);
        QCOMPARE(access.liveFormatCombo()->currentText(), QStringLiteral("ts"));
        QCOMPARE(access.liveFormatCombo()->currentData().toString(), QStringLiteral("ts"));
        QVERIFY(access.button(QStringLiteral("Delete Source")) == nullptr);
        QVERIFY(access.button(QStringLiteral("Test Connection")) != nullptr);

        QCOMPARE(access.rowLabels(0),
            (QStringList { "Name:", "Playlist URL/File:", "User-Agent:", "Guide URL:", "Time shift (hours):" }));
        // The empty last entry is a row without label text. It is listed so that an added or
        // removed row is noticed as well.
        QCOMPARE(access.rowLabels(1),
            (QStringList { "Name:", "Server URL:", "Username:", "Password:", "Live Stream Format:", "User-Agent:",
                "Guide URL:", "Time shift (hours):", "" }));
        QCOMPARE(access.rowLabels(2), (QStringList { "Subscription Key:", "User-Agent:" }));
        QVERIFY(access.m3uUrlEdit()->placeholderText().endsWith(QLatin1String(" or local file path")));
        QVERIFY(access.m3uUrlEdit()->placeholderText().startsWith(QLatin1String("http://")));
        QVERIFY(access.serverUrlEdit()->placeholderText().startsWith(QLatin1String("http://")));
        QVERIFY(access.serverUrlEdit()->placeholderText().endsWith(QLatin1String(":8080")));
        QCOMPARE(access.subscriptionKeyEdit()->placeholderText(), QStringLiteral("Your Strevia subscription key"));

        QCOMPARE(access.passwordEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!access.showPasswordCheck()->isChecked());
        // Two clicks check both directions: the first reveals the password, the second hides it
        // again.
        QTest::mouseClick(access.showPasswordCheck(), Qt::LeftButton);
        QCOMPARE(access.passwordEdit()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(access.showPasswordCheck(), Qt::LeftButton);
        QCOMPARE(access.passwordEdit()->echoMode(), QLineEdit::Password);

        access.chooseType(SourceType::M3u);
        QCOMPARE(access.pageStack()->currentIndex(), 0);
        // A widget on a page that isn't current reports itself as not visible, so this proves that
        // the page itself was switched, beyond the index.
        QVERIFY(access.m3uNameEdit()->isVisible());
        access.chooseType(SourceType::Strevia);
        QCOMPARE(access.pageStack()->currentIndex(), 2);
        QVERIFY(access.subscriptionKeyEdit()->isVisible());
    }

    void editingOpensTheRecordsPageAndFields_data()
    {
        QTest::addColumn<SourceConfig>("stored");
        QTest::addColumn<QString>("expectedFormat");

        SourceConfig playlist = makeSource(SourceType::M3u, QStringLiteral("News"));
        playlist.url = QStringLiteral("http://127.0.0.1:9/news.m3u");
        QTest::newRow("playlist") << playlist << "m3u8";

        // Only the exact values "ts" and "m3u8" are kept. "TS", "mkv" and an empty value all open
        // as m3u8, so the match is case-sensitive, and the fallback differs from the "ts" that a
        // new dialog offers.
        for (const char* stored : { "ts", "m3u8", "TS", "mkv", "" }) {
            SourceConfig account = makeSource(SourceType::Xtream, QStringLiteral("Account"));
            account.url = QStringLiteral("http://127.0.0.1:9");
            account.username = QStringLiteral("user");
            account.password = QStringLiteral(" secret ");
            account.liveExtension = QString::fromLatin1(stored);
            const bool offered = account.liveExtension == "ts" || account.liveExtension == "m3u8";
            QTest::newRow(qPrintable(QStringLiteral("account, stored format \"%1\"").arg(stored)))
                << account << (offered ? account.liveExtension : QStringLiteral("m3u8"));
        }

        // The stored name differs from "Strevia" on purpose, to show that accepting the dialog
        // puts the fixed name back.
        SourceConfig subscription = makeSource(SourceType::Strevia, QStringLiteral("Renamed by hand"));
        subscription.subscriptionKey = QStringLiteral("KEY-123");
        QTest::newRow("subscription") << subscription << "m3u8";
    }

    void editingOpensTheRecordsPageAndFields()
    {
        QFETCH(SourceConfig, stored);
        QFETCH(QString, expectedFormat);
        // A non-null second argument opens the dialog for editing. Passing null, as other tests
        // do, means a new source.
        SourceDialog dialog(nullptr, &stored);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Source"));
        QVERIFY(access.button(QStringLiteral("Delete Source")) != nullptr);
        const int page = int(stored.type);
        QCOMPARE(access.typeCombo()->currentData().toInt(), page);
        QCOMPARE(access.pageStack()->currentIndex(), page);
        QCOMPARE(access.liveFormatCombo()->currentData().toString(), expectedFormat);

        // Lists what each of the seven fields should show, in the same order as the list below.
        // For an account, entries 2 to 5 are filled, while 0, 1 and 6 must stay empty, so values
        // that leak onto another page are caught.
        const QStringList filled { page == 0 ? stored.name : QString(), page == 0 ? stored.url : QString(),
            page == 1 ? stored.name : QString(), page == 1 ? stored.url : QString(),
            page == 1 ? stored.username : QString(), page == 1 ? stored.password : QString(),
            page == 2 ? stored.subscriptionKey : QString() };
        const QStringList shown { access.m3uNameEdit()->text(), access.m3uUrlEdit()->text(),
            access.xtreamNameEdit()->text(), access.serverUrlEdit()->text(), access.usernameEdit()->text(),
            access.passwordEdit()->text(), access.subscriptionKeyEdit()->text() };
        QCOMPARE(shown, filled);

        // Accepting unchanged gives the record back; a subscription is always named "Strevia".
        QTest::mouseClick(access.okButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const SourceConfig record = dialog.config();
        QCOMPARE(record.type, stored.type);
        QCOMPARE(record.name, stored.type == SourceType::Strevia ? QStringLiteral("Strevia") : stored.name);
        QCOMPARE(record.url, stored.url);
        QCOMPARE(record.username, stored.username);
        QCOMPARE(record.password, stored.password);
        // Compared with the expected format and not the stored one: a record stored with "mkv"
        // comes back with m3u8, even though nobody touched the field.
        QCOMPARE(record.liveExtension, expectedFormat);
        QCOMPARE(record.subscriptionKey, stored.subscriptionKey);
        QCOMPARE(record.lastUpdated, qint64(0));
    }

    void theRecordIsTrimmedAndNamed_data()
    {
        QTest::addColumn<SourceType>("type");
        QTest::addColumn<QStringList>("typed"); // the fields of the type's page, in page order
        QTest::addColumn<bool>("chooseM3u8"); // the other live format than the new dialog's "ts"
        QTest::addColumn<SourceConfig>("expected");

        SourceConfig playlist = makeSource(SourceType::M3u, QStringLiteral("My List"));
        playlist.url = QStringLiteral("http://127.0.0.1:9/list.m3u");
        QTest::newRow("playlist") << SourceType::M3u
                                  << QStringList { "  My List  ", "  http://127.0.0.1:9/list.m3u \t" } << false
                                  << playlist;
        // The row above has already taken its own copy of the record, so the variable can be
        // changed for the next one. A name of blanks only is empty after trimming and becomes "M3U
        // Playlist".
        playlist.name = QStringLiteral("M3U Playlist");
        QTest::newRow("playlist without a name")
            << SourceType::M3u << QStringList { "   ", "http://127.0.0.1:9/list.m3u" } << false << playlist;

        SourceConfig account = makeSource(SourceType::Xtream, QStringLiteral("Home TV"));
        account.url = QStringLiteral("http://127.0.0.1:8080");
        account.username = QStringLiteral("viewer");
        // The password is the one field whose outer spaces must survive. The other texts typed
        // here come back trimmed.
        account.password = QStringLiteral("  pass word ");
        account.liveExtension = QStringLiteral("ts");
        QTest::newRow("account") << SourceType::Xtream
                                 << QStringList { " Home TV ", " http://127.0.0.1:8080 ", "  viewer  ", "  pass word " }
                                 << false << account;
        // An empty account name becomes "Xtream Account". This row also switches the live format,
        // so the choice in the combo box is shown to reach the record.
        account.name = QStringLiteral("Xtream Account");
        account.liveExtension = QStringLiteral("m3u8");
        QTest::newRow("account without a name, m3u8")
            << SourceType::Xtream << QStringList { "", "http://127.0.0.1:8080", "viewer", "  pass word " } << true
            << account;

        SourceConfig subscription = makeSource(SourceType::Strevia, QStringLiteral("Strevia"));
        subscription.subscriptionKey = QStringLiteral("ABCD-1234");
        QTest::newRow("subscription") << SourceType::Strevia << QStringList { "  ABCD-1234  " } << false
                                      << subscription;
    }

    void theRecordIsTrimmedAndNamed()
    {
        QFETCH(SourceType, type);
        QFETCH(QStringList, typed);
        QFETCH(bool, chooseM3u8);
        QFETCH(SourceConfig, expected);
        SourceDialog dialog(nullptr, nullptr);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // The fields of the other pages are filled too: only the chosen type's fields may count.
        const QList<QLineEdit*> all { access.m3uNameEdit(), access.m3uUrlEdit(), access.xtreamNameEdit(),
            access.serverUrlEdit(), access.usernameEdit(), access.passwordEdit(), access.subscriptionKeyEdit() };
        for (QLineEdit* edit : all)
            edit->setText(QStringLiteral("other page"));
        access.chooseType(type);
        const QList<QList<QLineEdit*>> pages { { access.m3uNameEdit(), access.m3uUrlEdit() },
            { access.xtreamNameEdit(), access.serverUrlEdit(), access.usernameEdit(), access.passwordEdit() },
            { access.subscriptionKeyEdit() } };
        // The type's number selects its list of fields. The row's typed texts must have an entry
        // for each of them: two for a playlist, four for an account, one for a subscription.
        const QList<QLineEdit*>& fields = pages[int(type)];
        for (int i = 0; i < fields.size(); ++i)
            access.type(fields[i], typed[i]);
        if (chooseM3u8) {
            // Home selects the first entry, so the expected record matches only while m3u8 is
            // listed first.
            access.liveFormatCombo()->setFocus();
            QTest::keyClick(access.liveFormatCombo(), Qt::Key_Home);
        }
        QTest::mouseClick(access.okButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const SourceConfig record = dialog.config();
        QCOMPARE(record.type, expected.type);
        QCOMPARE(record.name, expected.name);
        QCOMPARE(record.url, expected.url);
        QCOMPARE(record.username, expected.username);
        QCOMPARE(record.password, expected.password);
        QCOMPARE(record.liveExtension, expected.liveExtension);
        QCOMPARE(record.subscriptionKey, expected.subscriptionKey);
        QCOMPARE(record.lastUpdated, qint64(0));
    }

    void everyPageKeepsItsUserAgent_data()
    {
        QTest::addColumn<SourceType>("type");
        QTest::newRow("playlist") << SourceType::M3u;
        QTest::newRow("account") << SourceType::Xtream;
        QTest::newRow("subscription") << SourceType::Strevia;
    }

    // Typed on the page of its type, trimmed, shown again when the source is edited and kept.
    void everyPageKeepsItsUserAgent()
    {
        QFETCH(SourceType, type);
        SourceConfig entered;
        {
            // The inner block destroys the first dialog before the second one opens. The record is
            // copied out beforehand and is all that links the two.
            SourceDialog dialog(nullptr, nullptr);
            SourceDialogTestAccess access(dialog);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            for (const SourceType other : { SourceType::M3u, SourceType::Xtream, SourceType::Strevia }) {
                QCOMPARE(
                    access.userAgentEdit(other)->placeholderText(), QStringLiteral("Mirovo Player/" MIROVO_VERSION));
                // All three fields get a value, the chosen type's included. Its own text is
                // replaced below, so a record read from a wrong page would carry "other page".
                access.userAgentEdit(other)->setText(QStringLiteral("other page"));
            }
            access.chooseType(type);
            access.type(access.userAgentEdit(type), QStringLiteral("  Guarded/2.0 (X11; Linux) "));
            QTest::mouseClick(access.okButton(), Qt::LeftButton);
            entered = dialog.config();
        }
        QCOMPARE(entered.type, type);
        // Only the outer spaces are removed; those inside the parentheses and before them stay.
        QCOMPARE(entered.userAgent, QStringLiteral("Guarded/2.0 (X11; Linux)"));

        SourceDialog dialog(nullptr, &entered);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Visibility shows that the stored type reopened its own page, and the text check then
        // shows that the value was filled in there.
        QVERIFY(access.userAgentEdit(type)->isVisible());
        QCOMPARE(access.userAgentEdit(type)->text(), entered.userAgent);
        QTest::mouseClick(access.okButton(), Qt::LeftButton);
        QCOMPARE(dialog.config().userAgent, entered.userAgent);
    }

    // A subscription has no row here because its page has no guide fields;
    // aSubscriptionHasNoGuideFields covers that type.
    void guideFieldsBelongToTheirPage_data()
    {
        QTest::addColumn<SourceType>("type");
        QTest::newRow("playlist") << SourceType::M3u;
        QTest::newRow("account") << SourceType::Xtream;
    }

    // Shown when editing, typed values come back trimmed, and the other page's fields never count.
    void guideFieldsBelongToTheirPage()
    {
        QFETCH(SourceType, type);
        const int page = int(type);
        // Swaps the two pages that have guide fields: 0 becomes 1 and 1 becomes 0.
        const int otherPage = 1 - page;
        SourceConfig stored = makeSource(type, QStringLiteral("Guide"));
        stored.url = QStringLiteral("http://127.0.0.1:9/list");
        stored.guideUrl = QStringLiteral("http://127.0.0.1:9/old.xml");
        stored.guideShiftHours = 1.5;
        SourceDialog dialog(nullptr, &stored);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(access.guideUrlEdit(page)->text(), stored.guideUrl);
        QCOMPARE(access.guideShiftSpin(page)->value(), 1.5);
        QVERIFY(access.guideUrlEdit(otherPage)->text().isEmpty());

        // These values sit on the page that isn't shown. If one of them turned up in the record,
        // the comparisons at the end would fail.
        access.guideUrlEdit(otherPage)->setText(QStringLiteral("http://127.0.0.1:9/other.xml"));
        access.guideShiftSpin(otherPage)->setValue(5);
        // Two addresses separated by a comma go into one field. Only the outer spaces are trimmed,
        // and the comma and both addresses come back unchanged.
        access.type(access.guideUrlEdit(page), QStringLiteral("  http://127.0.0.1:9/a.xml,http://127.0.0.1:9/b.xz "));
        access.guideShiftSpin(page)->setFocus();
        // Selecting the old 1.5 lets the typed text replace it. Typing, unlike setValue, also
        // proves that the spin box accepts a minus sign and half hours.
        access.guideShiftSpin(page)->selectAll();
        QTest::keyClicks(access.guideShiftSpin(page), QStringLiteral("-3.5"));
        QTest::mouseClick(access.okButton(), Qt::LeftButton);
        const SourceConfig record = dialog.config();
        QCOMPARE(record.guideUrl, QStringLiteral("http://127.0.0.1:9/a.xml,http://127.0.0.1:9/b.xz"));
        QCOMPARE(record.guideShiftHours, -3.5);
    }

    void aSubscriptionHasNoGuideFields()
    {
        // The dialog is neither shown nor accepted here, since config() can be read from the
        // fields at any time.
        SourceDialog dialog(nullptr, nullptr);
        SourceDialogTestAccess access(dialog);
        // Both pages with guide fields are filled first, so the empty address and the shift of 0
        // can't simply come from untouched fields.
        for (const int page : { 0, 1 }) {
            access.guideUrlEdit(page)->setText(QStringLiteral("http://127.0.0.1:9/g.xml"));
            access.guideShiftSpin(page)->setValue(2);
        }
        access.chooseType(SourceType::Strevia);
        access.type(access.subscriptionKeyEdit(), QStringLiteral("KEY"));
        const SourceConfig record = dialog.config();
        QVERIFY(record.guideUrl.isEmpty());
        QCOMPARE(record.guideShiftHours, 0.0);
    }

    void aLocalPlaylistIsCopiedIntoTheDataFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("copyName");
        // A name that had to be cleaned carries the start of its SHA-256 (from sha256sum).
        QTest::newRow("named") << "My List"
                               << "list.m3u8"
                               << "My_List.e957f423.m3u8";
        // Letters, digits, underscore and hyphen need no cleaning, so no hash is added. The hash
        // in the row above is what keeps "My List" apart from a playlist really called "My_List".
        QTest::newRow("clean name") << "My_List-1"
                                    << "list.m3u8"
                                    << "My_List-1.m3u8";
        // The default name is filled in before the file name is made, and its space then has to be
        // cleaned like that of any other name.
        QTest::newRow("default name") << ""
                                      << "list.m3u"
                                      << "M3U_Playlist.8a1570cb.m3u";
        // Space, emoji, space, ü and slash give five underscores: the emoji counts once although
        // it takes two UTF-16 units. The dot in the name is replaced too, and only the last suffix
        // of a.tar.gz is kept.
        QTest::newRow("one _ per character") << "TV 📺 ü/x.y-z_9"
                                             << "a.tar.gz"
                                             << "TV_____x_y-z_9.19cf17f5.gz";
        QTest::newRow("file without a suffix") << "Plain"
                                               << "playlist"
                                               << "Plain";
    }

    void aLocalPlaylistIsCopiedIntoTheDataFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(QString, copyName);
        QTemporaryDir userFolder;
        const QString original = userFolder.filePath(fileName);
        QVERIFY(writeFile(original, playlistText));

        // The path is padded with spaces, so the copy succeeds only if the path is trimmed before
        // the file is looked up.
        const SourceConfig added = acceptPlaylist(nullptr, name, QStringLiteral("  ") + original + QStringLiteral(" "));
        const QString copy = playlistsFolder() + QLatin1Char('/') + copyName;
        QCOMPARE(added.url, copy);
        QCOMPARE(readFile(copy), playlistText);
        QCOMPARE(playlistsFolderEntries(), QStringList { copyName });
        QVERIFY(QFile::exists(original));

        // An unchanged edit keeps the copy as it is: it is already the managed file.
        QVERIFY(writeFile(copy, playlistText + "#EXTINF:-1,Edited\nhttp://127.0.0.1:9/two.ts\n"));
        // The original is cut down to a bare header. If the edit went back to it, the copy would
        // lose its entries and the comparison below would fail.
        QVERIFY(writeFile(original, "#EXTM3U\n"));
        // Passes the copy's own path and the name from the record. For the row without a name that
        // is already "M3U Playlist", so the same file name results.
        const SourceConfig edited = acceptPlaylist(&added, added.name, added.url);
        QCOMPARE(edited.url, copy);
        QCOMPARE(readFile(copy), playlistText + "#EXTINF:-1,Edited\nhttp://127.0.0.1:9/two.ts\n");
        QCOMPARE(playlistsFolderEntries(), QStringList { copyName });
    }

    void playlistsWhoseNamesCleanAlikeKeepTheirOwnCopies()
    {
        QTemporaryDir userFolder;
        const QString films = userFolder.filePath(QStringLiteral("films.m3u"));
        const QString children = userFolder.filePath(QStringLiteral("children.m3u"));
        QVERIFY(writeFile(films, playlistText));
        QVERIFY(writeFile(children, "#EXTM3U\n#EXTINF:-1,Kids\nhttp://127.0.0.1:9/kids.ts\n"));

        // Both names have four letters outside ASCII and clean to four underscores. Only the hash
        // part keeps the second copy from overwriting the first.
        const SourceConfig first = acceptPlaylist(nullptr, QStringLiteral("Кино"), films);
        const SourceConfig second = acceptPlaylist(nullptr, QStringLiteral("Дети"), children);
        QVERIFY(first.url != second.url);
        QCOMPARE(readFile(first.url), readFile(films));
        QCOMPARE(readFile(second.url), readFile(children));
        QCOMPARE(playlistsFolderEntries().size(), 2);
    }

    void aRemoteOrMissingPlaylistIsNotCopied_data()
    {
        // The first two rows need a scheme check that ignores case. The third has no scheme and
        // names no existing file, so there is nothing to copy and the text stays as typed.
        QTest::addColumn<QString>("url");
        QTest::newRow("http in capitals") << "HTTP://127.0.0.1/list.m3u";
        QTest::newRow("https in mixed case") << "hTTpS://127.0.0.1/list.m3u";
        QTest::newRow("missing local file") << "127.0.0.1/missing.m3u";
    }

    void aRemoteOrMissingPlaylistIsNotCopied()
    {
        QFETCH(QString, url);
        // A file exists at the remote URLs read as relative paths, so only the scheme keeps them remote.
        QTemporaryDir workingFolder;
        // The working folder belongs to the whole process, so the previous one is remembered and
        // put back for the tests that follow.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workingFolder.path()));
        for (const char* scheme : { "HTTP:", "hTTpS:" }) {
            QVERIFY(QDir().mkpath(QString::fromLatin1(scheme) + QStringLiteral("/127.0.0.1")));
            QVERIFY(writeFile(QString::fromLatin1(scheme) + QStringLiteral("/127.0.0.1/list.m3u"), playlistText));
        }
        const SourceConfig added = acceptPlaylist(nullptr, QStringLiteral("Remote"), url);
        // Restored before the checks below, because a failing check returns from the function at
        // once.
        QDir::setCurrent(previous);
        QCOMPARE(added.url, url);
        // Not even the folder may appear, so it has to be created only when there is something to
        // copy.
        QVERIFY(!QFile::exists(playlistsFolder()));
    }

    void aFailedCopyKeepsTheOriginalPath_data()
    {
        // Each row blocks a different stage of the copy: making the folder, clearing the target's
        // place and copying the file.
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("playlists folder is a file") << "folder";
        QTest::newRow("old copy cannot be removed") << "target";
        QTest::newRow("copy fails") << "source";
    }

    void aFailedCopyKeepsTheOriginalPath()
    {
        QFETCH(QString, obstacle);
        QTemporaryDir userFolder;
        QString original = userFolder.filePath(QStringLiteral("list.m3u"));
        QVERIFY(writeFile(original, playlistText));
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(dataFolder));
        if (obstacle == "folder") {
            // A file occupies the folder's path, so the folder can't be created there.
            QVERIFY(writeFile(playlistsFolder(), "not a folder"));
        } else if (obstacle == "target") {
            // A folder with content where the copy belongs cannot be deleted as a file.
            QVERIFY(QDir().mkpath(playlistsFolder() + QStringLiteral("/Mine.m3u")));
            QVERIFY(writeFile(playlistsFolder() + QStringLiteral("/Mine.m3u/keep"), "x"));
        } else {
            // A folder named like a playlist exists at the given path, but its content can't be
            // copied as a file.
            original = userFolder.filePath(QStringLiteral("folder.m3u"));
            QVERIFY(QDir().mkpath(original));
        }

        const SourceConfig added = acceptPlaylist(nullptr, QStringLiteral("Mine"), original);
        // On failure the record keeps the path the user gave, so the source still points at
        // something that exists.
        QCOMPARE(added.url, original);
        QVERIFY(QFileInfo::exists(added.url));
    }

    void testConnectionReportsTheLogin_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("expected");
        // An HTML page and a closed port share this message, whereas a proper answer that denies
        // the login has its own.
        const QString unreachable = QStringLiteral("Failed: Could not reach server or invalid response");
        QTest::newRow("auth 1") << "auth 1"
                                << "Connection OK";
        QTest::newRow("auth 0") << "auth 0"
                                << "Failed: Authentication failed - check server URL, username, and password";
        QTest::newRow("HTML page") << "html" << unreachable;
        QTest::newRow("unreachable port") << "closed" << unreachable;
    }

    void testConnectionReportsTheLogin()
    {
        QFETCH(QString, server);
        QFETCH(QString, expected);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        // The address is taken while the server still listens. The closed row can then use a port
        // on which nothing answers any more.
        const QUrl serverUrl = xtream.baseUrl();
        // Server and user name are trimmed, the password is sent as typed: only these pass.
        xtream.requireCredentials(QStringLiteral("viewer"), QStringLiteral(" pa ss "));
        if (server == "auth 0")
            xtream.setAnswer(QString(), R"({"user_info":{"auth":0,"status":"Disabled"}})");
        else if (server == "html")
            xtream.setResponse(QString(), LoopbackServer::html("<html><body>Welcome to nginx!</body></html>"));
        else if (server == "closed")
            xtream.server()->close();

        SourceDialog dialog(nullptr, nullptr);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        access.type(access.serverUrlEdit(), QStringLiteral("  ") + serverUrl.toString() + QStringLiteral(" "));
        access.type(access.usernameEdit(), QStringLiteral(" viewer  "));
        access.type(access.passwordEdit(), QStringLiteral(" pa ss "));
        QTest::mouseClick(access.button(QStringLiteral("Test Connection")), Qt::LeftButton);
        // No events are processed between the click and this check, so the reply can't have
        // arrived yet. The text must therefore be set by the click itself.
        QCOMPARE(access.testStatusLabel()->text(), QStringLiteral("Testing..."));
        QTRY_COMPARE_WITH_TIMEOUT(access.testStatusLabel()->text(), expected, 10000);
        // A login test must neither close the dialog nor leave the button disabled, whatever its
        // result, so that the user can correct the fields and try again.
        QVERIFY(dialog.isVisible());
        QVERIFY(access.button(QStringLiteral("Test Connection"))->isEnabled());
        // One click must cause exactly one login request. The closed server is left out because no
        // request can reach it.
        if (server != "closed")
            QCOMPARE(xtream.requestCount(QString()), 1);
    }

    void testConnectionSendsTheUserAgent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("the page's") << " Guarded/2.0 (X11; Linux) " << QByteArray("Guarded/2.0 (X11; Linux)");
        // With an empty field the program's default is sent, the same text that the field shows as
        // its placeholder.
        QTest::newRow("none: the default") << "" << QByteArray("Mirovo Player/" MIROVO_VERSION);
    }

    void testConnectionSendsTheUserAgent()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        SourceDialog dialog(nullptr, nullptr);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // User name and password stay empty: this fixture was not told to require any, so the
        // login succeeds and only the header matters.
        access.type(access.serverUrlEdit(), xtream.baseUrl().toString());
        access.type(access.userAgentEdit(SourceType::Xtream), typed);
        QTest::mouseClick(access.button(QStringLiteral("Test Connection")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(access.testStatusLabel()->text(), QStringLiteral("Connection OK"), 10000);
        // Checked before first() is called, which must not be used on an empty list.
        QCOMPARE(xtream.requests().size(), 1);
        QCOMPARE(xtream.requests().first().headers.value("user-agent"), sent);
    }

    void aTestStillRunningWhenTheDialogCloses()
    {
        XtreamFixture xtream;
        QVERIFY(xtream.listen());
        // The server keeps its answer back, so the request is certain to be pending when the
        // dialog is destroyed.
        xtream.hold(QString());
        // Held by a pointer so that the dialog can be destroyed in the middle of the test and not
        // at its end.
        auto dialog = std::make_unique<SourceDialog>(nullptr, nullptr);
        SourceDialogTestAccess access(*dialog);
        dialog->show();
        access.type(access.serverUrlEdit(), xtream.baseUrl().toString());
        QTest::mouseClick(access.button(QStringLiteral("Test Connection")), Qt::LeftButton);
        // Waits until the request has reached the server. Closing earlier could end the test
        // before there is an answer to hold back.
        QTRY_COMPARE(xtream.requestCount(QString()), 1);
        dialog.reset();
        xtream.releaseAll();
        // Processes events for a while so that a late answer can arrive. There is nothing to
        // compare: the test passes if no handler touches the destroyed dialog and crashes.
        QTest::qWait(200);
    }

    void deletingAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void deletingAsksFirst()
    {
        QFETCH(bool, confirm);
        // The quotes in the name show that it is put into the question as it stands, inside the
        // question's own quotes.
        SourceConfig stored = makeSource(SourceType::M3u, QStringLiteral("Old \"News\""));
        stored.url = QStringLiteral("http://127.0.0.1:9/news.m3u");
        SourceDialog dialog(nullptr, &stored);
        SourceDialogTestAccess access(dialog);
        // Returns at once, unlike exec(), so the test can go on and click inside the dialog.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Set up before the click, which blocks until the box is answered. That also keeps the
        // local variables captured by reference alive while the lambda runs. The values are only
        // stored here and compared later, when the box is gone.
        answerNextMessageBox(scriptOwner.get(), [&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            // Translates the button pointer back to its enum value, which can still be compared
            // after the box is destroyed.
            defaultButton = box->standardButton(box->defaultButton());
            box->button(confirm ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        QTest::mouseClick(access.button(QStringLiteral("Delete Source")), Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("Delete Source"));
        QCOMPARE(text, QStringLiteral("Delete source \"Old \"News\"\"? This cannot be undone."));
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        // No is the default, so pressing Enter by accident deletes nothing.
        QCOMPARE(defaultButton, QMessageBox::No);
        QCOMPARE(dialog.deleteRequested(), confirm);
        QCOMPARE(dialog.isVisible(), !confirm);
        // A confirmed deletion closes the dialog as rejected, just as a cancel does. A caller must
        // therefore ask deleteRequested() and can't tell the two apart by the result.
        if (confirm)
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

private:
    // Enters a playlist source (a new one, or `existing` edited), accepts and reads the record.
    SourceConfig acceptPlaylist(const SourceConfig* existing, const QString& name, const QString& path)
    {
        SourceDialog dialog(nullptr, existing);
        SourceDialogTestAccess access(dialog);
        dialog.show();
        // QVERIFY can't be used here because it returns without a value. An empty record is
        // returned instead, and the caller's comparison of the address then fails.
        if (!QTest::qWaitForWindowExposed(&dialog))
            return SourceConfig();
        access.chooseType(SourceType::M3u);
        access.type(access.m3uNameEdit(), name);
        access.type(access.m3uUrlEdit(), path);
        QTest::mouseClick(access.okButton(), Qt::LeftButton);
        // The record is read while the dialog still exists and is returned by value. A dialog that
        // didn't accept gives an empty record.
        return dialog.result() == QDialog::Accepted ? dialog.config() : SourceConfig();
    }

    // Parent of the timers made by answerNextMessageBox, renewed for each test so that none of
    // them outlives the test that started it.
    std::unique_ptr<QObject> scriptOwner;
};

// The moc file included below holds the generated meta-object code, which a Q_OBJECT class
// declared in a .cpp file needs and through which Qt Test finds the slots.
MIROVO_TEST_GUI_MAIN(TestSourceDialog)
#include "tst_sourcedialog.moc"
