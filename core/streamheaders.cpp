#include "core/streamheaders.h"

bool isSafeHeaderValue(QStringView value)
{
    if (value.size() > maxHeaderValueLength)
        return false;
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}
