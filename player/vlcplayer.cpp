#include "player/vlcplayer.h"

VlcPlayer::VlcPlayer(QWidget* videoWidget, QObject* parent)
    : QObject(parent)
    , videoWidget(videoWidget)
{
}

VlcPlayer::~VlcPlayer() = default;
