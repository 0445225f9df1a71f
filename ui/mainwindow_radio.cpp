#include "ui/mainwindow.h"

#include "player/vlcplayer.h"
#include "ui/radiocard.h"

// A station is known as one from its entry at once, and any other stream once it plays without
// a picture; a picture, whenever it comes, takes the card away.
void MainWindow::createRadioCard()
{
    radioCard = new RadioCard(videoWidget);
    connect(vlcPlayer, &VlcPlayer::videoPresenceChanged, this, [this](bool hasVideo) {
        if (hasVideo)
            hideRadioCard();
        else
            showRadioCard();
    });
}

void MainWindow::prepareRadioCard(const MediaItem& item)
{
    hideRadioCard();
    radioLogoUrl = item.iconUrl;
    if (item.radio)
        showRadioCard();
}

void MainWindow::showRadioCard()
{
    const QPixmap* logo = storedPoster(radioLogoUrl);
    radioCard->showStation(currentName, logo != nullptr ? *logo : QPixmap());
    if (logo == nullptr)
        requestPoster(radioCard, radioLogoUrl);
}

void MainWindow::hideRadioCard()
{
    requestPoster(radioCard, QString());
    radioCard->hide();
}

void MainWindow::showStationLogo(const QString& url)
{
    if (radioCard->isHidden() || url != radioLogoUrl)
        return;
    if (const QPixmap* logo = thumbnailCache.object(url))
        radioCard->setLogo(*logo);
}
