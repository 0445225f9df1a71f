#include "providers/xtreamclient.h"

XtreamClient::XtreamClient(QObject* parent)
    : QObject(parent)
{
}
