#pragma once

#include "core/streamheaders.h"

class QNetworkRequest;

// Puts the user agent and, when there is one, the referrer of `headers` on `request`. A value that
// may not be sent is left out: the user agent then is the program's default.
void setRequestHeaders(QNetworkRequest& request, const StreamHeaders& headers);
