#pragma once

#include "core/records.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class XtreamClient;

// The modal dialog in which one source is added or edited. It neither validates nor stores; the
// managed copy of a local playlist is made when config() is read.
class SourceDialog : public QDialog {
    Q_OBJECT

public:
    SourceDialog(QWidget* parent, const SourceConfig* existing);

    // Shows the playlist page with `address` filled in and the name left to the user.
    void presetPlaylist(const QString& address);

    // The record as entered, trimmed and named, before any playlist file is copied. Lets the caller
    // decide whether to store it before config() overwrites a managed copy.
    SourceConfig enteredConfig() const;
    SourceConfig config() const;
    bool deleteRequested() const;

private Q_SLOTS:
    void onTypeChanged(int index);
    void browseForFile();
    void testConnection();
    void togglePasswordVisibility(bool visible);
    void onDeleteClicked();

private:
    QWidget* buildPlaylistPage();
    QWidget* buildXtreamPage();
    QWidget* buildSubscriptionPage();
    void fillFrom(const SourceConfig& existing);
    QLineEdit* userAgentEdit(SourceType type) const;
    // The guide fields of the playlist and account pages.
    struct GuideFields {
        QLineEdit* url = nullptr;
        QDoubleSpinBox* shiftHours = nullptr;
    };
    GuideFields addGuideFields(QWidget* page, QFormLayout* form);
    static void fillGuideFields(const GuideFields& fields, const SourceConfig& existing);
    static void readGuideFields(const GuideFields& fields, SourceConfig& record);

    QComboBox* typeCombo = nullptr;
    QStackedWidget* pageStack = nullptr;
    QLineEdit* m3uNameEdit = nullptr;
    QLineEdit* m3uUrlEdit = nullptr;
    QLineEdit* m3uUserAgentEdit = nullptr;
    QLineEdit* xtreamNameEdit = nullptr;
    QLineEdit* serverUrlEdit = nullptr;
    QLineEdit* usernameEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QCheckBox* showPasswordCheck = nullptr;
    QComboBox* liveFormatCombo = nullptr;
    QLineEdit* xtreamUserAgentEdit = nullptr;
    QLabel* testStatusLabel = nullptr;
    QLineEdit* subscriptionKeyEdit = nullptr;
    QLineEdit* streviaUserAgentEdit = nullptr;
    GuideFields m3uGuide;
    GuideFields xtreamGuide;
    XtreamClient* xtreamClient = nullptr;
    QString originalName;
    bool deleteRequestedFlag = false;

    friend class SourceDialogTestAccess;
};
