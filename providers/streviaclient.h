#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

// Exchanges a Strevia subscription key for the data of an Xtream account, over HTTPS only.
class StreviaClient : public QObject {
    Q_OBJECT

public:
    struct Credentials {
        QString serverUrl;
        QString username;
        QString password;
        QString expiresAt;
        QString streamType;
    };

    explicit StreviaClient(QObject* parent = nullptr);

    // Calls back exactly once, later, on the GUI thread: (true, credentials, "") or
    // (false, empty credentials, a message for the user). Never after the client is gone. An empty
    // user agent stands for the program's default.
    void resolve(const QString& subscriptionKey, const QString& userAgent,
        std::function<void(bool, const StreviaClient::Credentials&, const QString&)> callback);

private:
    QNetworkAccessManager* networkManager = nullptr;
};
