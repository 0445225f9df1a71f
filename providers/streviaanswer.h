#pragma once

#include "providers/streviaclient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the subscription service's answer means, read apart from the network so that any bytes
// can be fed to it.
struct StreviaAnswer {
    bool ok = false;
    StreviaClient::Credentials credentials; // all empty unless ok
    QString error; // a message for the user; empty when ok
    QString dataPassword; // the "password" text under "data", whatever the status
};

StreviaAnswer readStreviaAnswer(const QByteArray& body);

// The request body: a compact object with the one member "subscription_key".
QByteArray streviaRequestBody(const QString& subscriptionKey);

// A secret as it stands in a trace line: as it is, and JSON-escaped as in a request body or an
// answer. (maskSecrets adds the forms a URL shows.)
QStringList streviaSecretForms(const QString& secret);
