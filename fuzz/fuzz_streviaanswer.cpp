// Raw bytes as the subscription service's answer: the reading keeps its contract for every input,
// and the trace preview never shows a secret.
#include "core/netlog.h"
#include "providers/streviaanswer.h"

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool isEmpty(const StreviaClient::Credentials& credentials)
{
    return credentials.serverUrl.isEmpty() && credentials.username.isEmpty() && credentials.password.isEmpty()
        && credentials.expiresAt.isEmpty() && credentials.streamType.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StreviaAnswer answer = readStreviaAnswer(body);
    if (answer.ok) {
        check(answer.error.isEmpty(), "error text on success");
        check(!answer.credentials.serverUrl.isEmpty() && !answer.credentials.username.isEmpty()
                && !answer.credentials.password.isEmpty(),
            "success without credentials");
        check(answer.credentials.password == answer.dataPassword, "password to mask");
    } else {
        check(!answer.error.isEmpty(), "failure without a message");
        check(isEmpty(answer.credentials), "partial credentials on failure");
    }

    // Replacing a secret by "***" cannot make a new occurrence of a secret without asterisks.
    const QString key = QStringLiteral("K\"ey-1");
    const QStringList secrets = streviaSecretForms(key) + streviaSecretForms(answer.dataPassword);
    const QString preview = maskedNetLogPreview(body, secrets);
    for (const QString& secret : secrets) {
        if (!secret.contains(QLatin1Char('*')))
            check(!preview.contains(secret), "secret in the preview");
    }
    return 0;
}
