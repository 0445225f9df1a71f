/*
 * Builds a form with one page per source type and turns what is typed there into a SourceConfig.
 * The type selector and the page stack hold their entries in the same order, so a selector index
 * is also a page index. An existing record is spread over the widgets once, during construction;
 * after that the widgets are the only state, and enteredConfig() reads just the page of the chosen
 * type. config() builds on it and may also copy a local playlist, so it touches the disk. Deleting
 * leaves the dialog as a rejection with a flag set, which the caller reads through
 * deleteRequested().
 */
#include "sources/sourcedialog.h"

#include "core/filenames.h"
#include "core/streamheaders.h"
#include "core/webaddress.h"
#include "providers/xtreamclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// In device-independent pixels; a minimum only, so longer translations can still widen the dialog.
constexpr int dialogMinimumWidth = 420;
// Time zones reach from -12 to +14 hours; a guide in the wrong one is off by at most a day.
constexpr double maxGuideShiftHours = 24.0;

// Lays out the children of a field that holds two widgets, flush with the other fields.
QWidget* fieldRow(QWidget* row, QWidget* first, QWidget* second)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first);
    layout->addWidget(second);
    return row;
}

// The optional user agent of a source's requests; left empty, the default it shows is sent.
QLineEdit* addUserAgentRow(QWidget* page, QFormLayout* form)
{
    // The default agent is a placeholder, not text: text() stays empty until the user types, so
    // the record stores an empty agent instead of a fixed copy of today's default.
    auto* edit = new QLineEdit(page);
    edit->setPlaceholderText(defaultUserAgent());
    form->addRow(SourceDialog::tr("User-Agent:"), edit);
    return edit;
}

// The name for a record whose name field was left blank. Types other than the first two share the
// last branch, as they do in fillFrom() and userAgentEdit().
QString defaultName(SourceType type)
{
    switch (type) {
    case SourceType::M3u:
        return SourceDialog::tr("M3U Playlist");
    case SourceType::Xtream:
        return SourceDialog::tr("Xtream Account");
    default:
        return QStringLiteral("Strevia");
    }
}

// The target depends only on the source's name and the file's last suffix: "list.tv.m3u8"
// contributes "m3u8". Saving the same name with another .m3u8 file therefore lands on the same
// copy, while a file without a suffix gets no trailing dot.
QString managedCopyPath(const QString& folder, const QString& name, const QFileInfo& source)
{
    const QString suffix = source.suffix();
    QString target = folder + QLatin1Char('/') + fileStemFor(name);
    if (!suffix.isEmpty())
        target += QLatin1Char('.') + suffix;
    return target;
}

// The path the source should use: a copy of a local playlist in the program's own folder, so that
// the source survives the user moving or deleting the original. Whenever the copy cannot be made
// the original path is kept, which still names a file that exists.
QString managedPlaylistPath(const QString& url, const QString& name)
{
    // An address has nothing to copy, and an empty or mistyped path is handed back as entered.
    if (isWebAddress(url) || !QFile::exists(url))
        return url;
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/playlists");
    // mkpath also succeeds when the folder is already there, so only a real failure ends here.
    if (!QDir().mkpath(folder))
        return url;
    const QFileInfo source(url);
    QString target = managedCopyPath(folder, name, source);
    const QFileInfo targetInfo(target);
    // When a source is edited without choosing another file, the path already names the managed
    // copy. Canonical paths see through links and relative parts; without this test the next step
    // would delete the very file about to be copied.
    if (targetInfo.exists() && targetInfo.canonicalFilePath() == source.canonicalFilePath())
        return url;
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    if (QFile::exists(target) && !QFile::remove(target))
        return url;
    if (!QFile::copy(url, target))
        return url;
    return target;
}

} // namespace

// A null `existing` means adding, anything else editing. The record is only read in here, so it
// need not outlive the constructor.
SourceDialog::SourceDialog(QWidget* parent, const SourceConfig* existing)
    : QDialog(parent)
    , xtreamClient(new XtreamClient(this))
{
    setWindowTitle(existing != nullptr ? tr("Edit Source") : tr("Add Source"));
    setMinimumWidth(dialogMinimumWidth);
    auto* layout = new QVBoxLayout(this);

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(tr("Source Type:"), this));
    typeCombo = new QComboBox(this);
    // The type travels as item data, so lookups go through findData() and do not depend on the
    // translated label.
    typeCombo->addItem(tr("M3U Playlist"), int(SourceType::M3u));
    typeCombo->addItem(tr("Xtream Codes"), int(SourceType::Xtream));
    typeCombo->addItem(tr("Strevia"), int(SourceType::Strevia));
    typeRow->addWidget(typeCombo, 1);
    layout->addLayout(typeRow);

    pageStack = new QStackedWidget(this);
    // Keep these pages in the order of the selector's items: onTypeChanged() passes the index on
    // unchanged.
    pageStack->addWidget(buildPlaylistPage());
    pageStack->addWidget(buildXtreamPage());
    pageStack->addWidget(buildSubscriptionPage());
    layout->addWidget(pageStack);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // Connected only now because adding the first item already moves the index from -1 to 0, which
    // would call onTypeChanged() while pageStack is still null.
    connect(typeCombo, &QComboBox::currentIndexChanged, this, &SourceDialog::onTypeChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (existing == nullptr) {
        typeCombo->setCurrentIndex(typeCombo->findData(int(SourceType::Xtream)));
        pageStack->setCurrentIndex(1);
        // New accounts start with "ts", whereas fillFrom() falls back to "m3u8" for a stored
        // format the list lacks.
        liveFormatCombo->setCurrentIndex(liveFormatCombo->findData(QStringLiteral("ts")));
        return;
    }
    // A button with the destructive role triggers neither accepted nor rejected, so it needs its
    // own connection. It exists only when editing.
    QPushButton* deleteButton = buttons->addButton(tr("Delete Source"), QDialogButtonBox::DestructiveRole);
    connect(deleteButton, &QPushButton::clicked, this, &SourceDialog::onDeleteClicked);
    fillFrom(*existing);
}

void SourceDialog::presetPlaylist(const QString& address)
{
    // The index change brings up the playlist page through onTypeChanged().
    typeCombo->setCurrentIndex(typeCombo->findData(int(SourceType::M3u)));
    m3uUrlEdit->setText(address);
}

QWidget* SourceDialog::buildPlaylistPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    m3uNameEdit = new QLineEdit(page);
    form->addRow(tr("Name:"), m3uNameEdit);
    auto* urlRow = new QWidget(page);
    m3uUrlEdit = new QLineEdit(urlRow);
    m3uUrlEdit->setPlaceholderText(tr("http://example.com/playlist.m3u or local file path"));
    auto* uploadButton = new QPushButton(tr("Upload File..."), urlRow);
    form->addRow(tr("Playlist URL/File:"), fieldRow(urlRow, m3uUrlEdit, uploadButton));
    m3uUserAgentEdit = addUserAgentRow(page, form);
    m3uGuide = addGuideFields(page, form);
    connect(uploadButton, &QPushButton::clicked, this, &SourceDialog::browseForFile);
    return page;
}

QWidget* SourceDialog::buildXtreamPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    xtreamNameEdit = new QLineEdit(page);
    form->addRow(tr("Name:"), xtreamNameEdit);
    serverUrlEdit = new QLineEdit(page);
    serverUrlEdit->setPlaceholderText(QStringLiteral("http://example.com:8080"));
    form->addRow(tr("Server URL:"), serverUrlEdit);
    usernameEdit = new QLineEdit(page);
    form->addRow(tr("Username:"), usernameEdit);
    auto* passwordRow = new QWidget(page);
    passwordEdit = new QLineEdit(passwordRow);
    // Matches the unticked "Show" box; togglePasswordVisibility() keeps the two in step from here
    // on.
    passwordEdit->setEchoMode(QLineEdit::Password);
    showPasswordCheck = new QCheckBox(tr("Show"), passwordRow);
    form->addRow(tr("Password:"), fieldRow(passwordRow, passwordEdit, showPasswordCheck));
    liveFormatCombo = new QComboBox(page);
    // Label and data are equal here, but the data is what gets stored and searched for.
    liveFormatCombo->addItem(QStringLiteral("m3u8"), QStringLiteral("m3u8"));
    liveFormatCombo->addItem(QStringLiteral("ts"), QStringLiteral("ts"));
    form->addRow(tr("Live Stream Format:"), liveFormatCombo);
    xtreamUserAgentEdit = addUserAgentRow(page, form);
    xtreamGuide = addGuideFields(page, form);
    auto* testButton = new QPushButton(tr("Test Connection"), page);
    testStatusLabel = new QLabel(page);
    // Repeats the server's own message.
    testStatusLabel->setTextFormat(Qt::PlainText);
    form->addRow(testButton, testStatusLabel);
    connect(testButton, &QPushButton::clicked, this, &SourceDialog::testConnection);
    connect(showPasswordCheck, &QCheckBox::toggled, this, &SourceDialog::togglePasswordVisibility);
    return page;
}

QWidget* SourceDialog::buildSubscriptionPage()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    subscriptionKeyEdit = new QLineEdit(page);
    subscriptionKeyEdit->setPlaceholderText(tr("Your Strevia subscription key"));
    form->addRow(tr("Subscription Key:"), subscriptionKeyEdit);
    streviaUserAgentEdit = addUserAgentRow(page, form);
    return page;
}

// Each call makes a separate pair of widgets owned by `page`, so guide values typed on one page do
// not appear on the other.
SourceDialog::GuideFields SourceDialog::addGuideFields(QWidget* page, QFormLayout* form)
{
    GuideFields fields;
    fields.url = new QLineEdit(page);
    fields.url->setPlaceholderText(tr("Optional; several separated by commas"));
    form->addRow(tr("Guide URL:"), fields.url);
    fields.shiftHours = new QDoubleSpinBox(page);
    // The spin box clamps and rounds what it is given: a stored shift of 30 shows, and is read
    // back, as 24.
    fields.shiftHours->setRange(-maxGuideShiftHours, maxGuideShiftHours);
    fields.shiftHours->setSingleStep(0.5);
    // Two decimals let quarter-hour zones such as 5.75 be typed, though the arrows move by half an
    // hour.
    fields.shiftHours->setDecimals(2);
    form->addRow(tr("Time shift (hours):"), fields.shiftHours);
    return fields;
}

void SourceDialog::fillGuideFields(const GuideFields& fields, const SourceConfig& existing)
{
    fields.url->setText(existing.guideUrl);
    fields.shiftHours->setValue(existing.guideShiftHours);
}

void SourceDialog::readGuideFields(const GuideFields& fields, SourceConfig& record)
{
    record.guideUrl = fields.url->text().trimmed();
    record.guideShiftHours = fields.shiftHours->value();
}

void SourceDialog::fillFrom(const SourceConfig& existing)
{
    // Kept for the delete question, which must name the stored source even after the name field
    // has been edited.
    originalName = existing.name;
    // A stored type the dialog does not offer is edited like the last one, whose fields it fills.
    const int typeIndex = typeCombo->findData(int(existing.type));
    typeCombo->setCurrentIndex(typeIndex < 0 ? typeCombo->count() - 1 : typeIndex);
    pageStack->setCurrentIndex(typeCombo->currentIndex());
    switch (existing.type) {
    case SourceType::M3u:
        m3uNameEdit->setText(existing.name);
        m3uUrlEdit->setText(existing.url);
        fillGuideFields(m3uGuide, existing);
        break;
    case SourceType::Xtream: {
        xtreamNameEdit->setText(existing.name);
        serverUrlEdit->setText(existing.url);
        usernameEdit->setText(existing.username);
        passwordEdit->setText(existing.password);
        // findData() gives -1 for an unknown format, and that index would leave the box with no
        // selection and the record with an empty extension.
        const int format = liveFormatCombo->findData(existing.liveExtension);
        liveFormatCombo->setCurrentIndex(format < 0 ? liveFormatCombo->findData(QStringLiteral("m3u8")) : format);
        fillGuideFields(xtreamGuide, existing);
        break;
    }
    default:
        subscriptionKeyEdit->setText(existing.subscriptionKey);
        break;
    }
    userAgentEdit(existing.type)->setText(existing.userAgent);
}

QLineEdit* SourceDialog::userAgentEdit(SourceType type) const
{
    switch (type) {
    case SourceType::M3u:
        return m3uUserAgentEdit;
    case SourceType::Xtream:
        return xtreamUserAgentEdit;
    default:
        return streviaUserAgentEdit;
    }
}

// Starts from a fresh record, so a value without a widget, such as lastUpdated, does not carry
// over from the edited one.
SourceConfig SourceDialog::enteredConfig() const
{
    SourceConfig record;
    record.type = SourceType(typeCombo->currentData().toInt());
    switch (record.type) {
    case SourceType::M3u:
        record.name = m3uNameEdit->text().trimmed();
        record.url = m3uUrlEdit->text().trimmed();
        readGuideFields(m3uGuide, record);
        break;
    case SourceType::Xtream:
        record.name = xtreamNameEdit->text().trimmed();
        record.url = serverUrlEdit->text().trimmed();
        record.username = usernameEdit->text().trimmed();
        // Not trimmed, unlike its neighbours, since blanks can belong to a password;
        // testConnection() passes it the same way.
        record.password = passwordEdit->text();
        record.liveExtension = liveFormatCombo->currentData().toString();
        readGuideFields(xtreamGuide, record);
        break;
    default:
        // The name is fixed, and SourceManager::saveSource() matches by name, so saving a second
        // subscription replaces the first.
        record.name = QStringLiteral("Strevia");
        record.subscriptionKey = subscriptionKeyEdit->text().trimmed();
        break;
    }
    // Tested after trimming, so a name of blanks alone also becomes, for example, "M3U Playlist".
    if (record.name.isEmpty())
        record.name = defaultName(record.type);
    record.userAgent = userAgentEdit(record.type)->text().trimmed();
    return record;
}

// Not a plain getter: each call for a local playlist replaces the managed copy again. The name is
// already filled in by then, which the copy's file name relies on.
SourceConfig SourceDialog::config() const
{
    SourceConfig record = enteredConfig();
    if (record.type == SourceType::M3u)
        record.url = managedPlaylistPath(record.url, record.name);
    return record;
}

// Meaningful once the dialog has closed as rejected; it tells a confirmed deletion from a plain
// cancel.
bool SourceDialog::deleteRequested() const
{
    return deleteRequestedFlag;
}

void SourceDialog::onTypeChanged(int index)
{
    pageStack->setCurrentIndex(index);
}

void SourceDialog::browseForFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Upload M3U Playlist"), QString(), tr("Playlists (*.m3u *.m3u8);;All Files (*)"));
    // A cancelled file dialog returns an empty path, and the address typed before then stays.
    // Nothing is copied until config() runs.
    if (!path.isEmpty())
        m3uUrlEdit->setText(path);
}

// Runs alongside the dialog; the label shows whichever test answers last. The client is a child of
// the dialog, so an answer never reaches a dialog that is gone.
void SourceDialog::testConnection()
{
    testStatusLabel->setText(tr("Testing..."));
    // Takes the fields as they stand, trimmed as enteredConfig() does, so the test uses the login
    // that would be saved.
    xtreamClient->configure(serverUrlEdit->text().trimmed(), usernameEdit->text().trimmed(), passwordEdit->text(),
        xtreamUserAgentEdit->text().trimmed());
    xtreamClient->testLogin([this](bool success, const QString& message) {
        testStatusLabel->setText(success ? tr("Connection OK") : tr("Failed: %1").arg(message));
    });
}

void SourceDialog::togglePasswordVisibility(bool visible)
{
    passwordEdit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

void SourceDialog::onDeleteClicked()
{
    // "No" is the default button, so pressing Enter by reflex keeps the source.
    const QMessageBox::StandardButton answer = QMessageBox::question(this, tr("Delete Source"),
        tr("Delete source \"%1\"? This cannot be undone.").arg(originalName), QMessageBox::Yes | QMessageBox::No,
        QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Set before reject(), whose signals run at once and may lead a listener to ask
    // deleteRequested().
    deleteRequestedFlag = true;
    reject();
}
