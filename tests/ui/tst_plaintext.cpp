#include "mainwindowtesting.h"
#include "modaltesting.h"
#include "sourcetesting.h"
#include "testenv.h"
#include "testmain.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <memory>

namespace {

// Tall enough that a label which drew it could not hide it.
constexpr int imageSide = 400;

// A name as a hostile catalog writes it: rich text that would read a local file and draw it.
QString hostileName(const QString& imagePath)
{
    return QStringLiteral("<img src=\"file://%1\"><b>Bold</b> News").arg(imagePath);
}

// A label that rendered rich text would be as tall as the image, and would not show the markup.
void verifyShownAsWritten(const QLabel* label, const QString& text)
{
    QVERIFY2(label->text().contains(text), qPrintable(label->text()));
    QVERIFY2(label->sizeHint().height() < imageSide / 4, qPrintable(QString::number(label->sizeHint().height())));
}

} // namespace

// Text from catalogs and servers is shown as the characters it is made of, never as rich text.
class TestPlainText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void failureBoxRepeatsTheAddressAsWritten();
    void labelsShowCatalogNamesAsWritten();

private:
    QString imagePath;
    ModalTesting::Script script;
};

void TestPlainText::init()
{
    TestEnv::wipe();
    imagePath = TestEnv::root() + QStringLiteral("/poster.png");
    QImage image(imageSide, imageSide, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(imagePath));
    script.begin();
}

void TestPlainText::cleanup()
{
    QVERIFY2(script.end(), "an expected dialog did not come");
}

void TestPlainText::failureBoxRepeatsTheAddressAsWritten()
{
    const QString path = TestEnv::root() + QStringLiteral("/<b>missing</b>.m3u");
    SourceTesting::storeStartPlaylist(QStringLiteral("Plain"), path);
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    script.onNext<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        format = box->textFormat();
        box->accept();
    });
    MainWindow window;
    QTRY_VERIFY(!text.isEmpty());
    QCOMPARE(text, QStringLiteral("Failed to open file: ") + path);
    QCOMPARE(format, Qt::PlainText);
}

void TestPlainText::labelsShowCatalogNamesAsWritten()
{
    auto window = std::make_unique<MainWindow>();
    script.onNext<QDialog>([](QDialog* dialog) { dialog->reject(); });
    MainWindowTestAccess access(*window);
    const QString name = hostileName(imagePath);

    using Tab = MainWindowTestAccess::Tab;
    access.widgets(Tab::Live).searchAll->setText(name);
    verifyShownAsWritten(access.widgets(Tab::Live).header, name);

    MediaItem entry;
    entry.type = MediaType::Live;
    entry.name = name;
    entry.streamUrl = QStringLiteral("http://127.0.0.1:9/closed.ts");
    access.activeSource().type = SourceType::M3u;
    access.playMediaItem(entry);
    verifyShownAsWritten(access.nowPlayingLabel(), name);
    access.stopPlayback();
}

MIROVO_TEST_GUI_MAIN(TestPlainText)
#include "tst_plaintext.moc"
