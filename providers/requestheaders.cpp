#include "providers/requestheaders.h"

#include <QNetworkRequest>

void setRequestHeaders(QNetworkRequest& request, const StreamHeaders& headers)
{
    const bool safeAgent = !headers.userAgent.isEmpty() && isSafeHeaderValue(headers.userAgent);
    // As bytes of UTF-8, as the player sends them: the typed header would drop what Latin-1 lacks.
    request.setRawHeader(
        QByteArrayLiteral("User-Agent"), (safeAgent ? headers.userAgent : defaultUserAgent()).toUtf8());
    if (!headers.referrer.isEmpty() && isSafeHeaderValue(headers.referrer))
        request.setRawHeader(QByteArrayLiteral("Referer"), headers.referrer.toUtf8());
}
