#pragma once

#include "sources/sourcedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The source dialog driven as a user drives it, for tests of the window that open it.
class SourceDialogTestAccess {
public:
    explicit SourceDialogTestAccess(SourceDialog& dialog)
        : d(dialog)
    {
    }

    // Enters a record on the page of its type, the way a user types it.
    void enter(const SourceConfig& record) const
    {
        d.typeCombo->setFocus();
        QTest::keyClick(d.typeCombo, Qt::Key_Home);
        for (int i = 0; i < int(record.type); ++i)
            QTest::keyClick(d.typeCombo, Qt::Key_Down);
        switch (record.type) {
        case SourceType::M3u:
            type(d.m3uNameEdit, record.name);
            type(d.m3uUrlEdit, record.url);
            break;
        case SourceType::Xtream:
            type(d.xtreamNameEdit, record.name);
            type(d.serverUrlEdit, record.url);
            type(d.usernameEdit, record.username);
            type(d.passwordEdit, record.password);
            break;
        default:
            type(d.subscriptionKeyEdit, record.subscriptionKey);
            break;
        }
        paste(d.userAgentEdit(record.type), record.userAgent);
    }

    // Types a new name on the page that shows the edited source.
    void rename(const QString& name) const
    {
        type(d.typeCombo->currentIndex() == int(SourceType::M3u) ? d.m3uNameEdit : d.xtreamNameEdit, name);
    }

    void setServer(const QString& url) const { type(d.serverUrlEdit, url); }

    // What the user sees of the playlist page.
    QString shownType() const { return d.typeCombo->currentText(); }
    bool showsPlaylistPage() const { return d.m3uUrlEdit->isVisible() && d.m3uNameEdit->isVisible(); }
    QString playlistName() const { return d.m3uNameEdit->text(); }
    QString playlistAddress() const { return d.m3uUrlEdit->text(); }

    void accept() const
    {
        QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    void cancel() const
    {
        QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
    void clickDelete() const
    {
        const QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text() == QLatin1String("Delete Source"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    }

private:
    // As a paste does, since key events carry no control characters.
    static void paste(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text);
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    SourceDialog& d;
};
