#include "providers/streviaclient.h"

StreviaClient::StreviaClient(QObject* parent)
    : QObject(parent)
{
}
