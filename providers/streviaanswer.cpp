/*
 * Translates between the subscription service's JSON and the client's types, without touching the
 * network. readStreviaAnswer accepts a body only if it is an object with the status "success" and
 * the needed credentials; anything else becomes a failure with a message. The other functions
 * build the request body and list the spellings of a secret that the trace has to mask.
 */
#include "providers/streviaanswer.h"

#include "core/netlog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

StreviaAnswer failure(const QString& error, const QString& dataPassword)
{
    StreviaAnswer answer;
    answer.error = error;
    answer.dataPassword = dataPassword;
    return answer;
}

QString jsonEscaped(const QString& text)
{
    // Lets Qt do the escaping by writing a one-element array. For a"b the array is ["a\"b"], 8
    // bytes long; skipping 2 and keeping 8 - 4 leaves a\"b.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(2, array.size() - 4)); // without the [" and "]
}

} // namespace

StreviaAnswer readStreviaAnswer(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(StreviaClient::tr("Invalid response from server"), QString());

    const QJsonObject answer = document.object();
    // A missing or wrongly typed member reads as an empty object or string, so the checks below
    // cover it too: a username sent as a number counts as missing.
    const QJsonObject data = answer.value(QLatin1StringView("data")).toObject();
    // Read before the status is judged, so that the failures below carry it as well and the caller
    // can mask it in the trace.
    const QString password = data.value(QLatin1StringView("password")).toString();
    if (answer.value(QLatin1StringView("status")).toString() != QLatin1StringView("success")) {
        const QString message = answer.value(QLatin1StringView("message")).toString();
        return failure(message.isEmpty() ? StreviaClient::tr("Subscription could not be resolved") : message, password);
    }

    StreviaClient::Credentials credentials;
    credentials.serverUrl = data.value(QLatin1StringView("server_url")).toString();
    credentials.username = data.value(QLatin1StringView("username")).toString();
    credentials.password = password;
    credentials.expiresAt = data.value(QLatin1StringView("expires_at")).toString();
    credentials.streamType = data.value(QLatin1StringView("stream_type")).toString();
    // Just these three are required; expiresAt and streamType may stay empty in a success.
    if (credentials.serverUrl.isEmpty() || credentials.username.isEmpty() || credentials.password.isEmpty())
        return failure(StreviaClient::tr("Server response was missing credentials"), password);

    StreviaAnswer success;
    success.ok = true;
    success.credentials = credentials;
    success.dataPassword = password;
    return success;
}

QByteArray streviaRequestBody(const QString& subscriptionKey)
{
    const QJsonObject request { { QStringLiteral("subscription_key"), subscriptionKey } };
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

QStringList streviaSecretForms(const QString& secret)
{
    if (secret.isEmpty())
        return {};
    const QString escaped = jsonEscaped(secret);
    return escaped == secret ? QStringList { secret } : QStringList { secret, escaped };
}
