#include "ui/radiocard.h"

#include <QColor>
#include <QEvent>
#include <QFontInfo>
#include <QPainter>

namespace {

// The logo takes at most this share of the card's width and height.
constexpr double logoShare = 0.5;
constexpr int captionGap = 12;
constexpr double nameScale = 1.6;
// The video area is black whatever the theme: the card keeps to its own colours on it.
const QColor cardColour(0x16, 0x17, 0x1c);
const QColor nameColour(0xe2, 0xe4, 0xe9);
const QColor captionColour(0x94, 0x98, 0xa3);

QRect centredRect(const QRect& area, const QSize& size)
{
    return QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

// A small logo keeps its size; a large one shrinks to its share of the card.
QSize logoSize(const QSize& logo, const QSize& card)
{
    const QSize bound(int(card.width() * logoShare), int(card.height() * logoShare));
    if (logo.width() <= bound.width() && logo.height() <= bound.height())
        return logo;
    return logo.scaled(bound, Qt::KeepAspectRatio);
}

} // namespace

RadioCard::RadioCard(QWidget* videoArea)
    : QWidget(videoArea)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    videoArea->installEventFilter(this);
    setGeometry(videoArea->rect());
    hide();
}

void RadioCard::showStation(const QString& stationName, const QPixmap& stationLogo)
{
    name = stationName;
    logo = stationLogo;
    show();
    raise();
    update();
}

void RadioCard::setLogo(const QPixmap& stationLogo)
{
    logo = stationLogo;
    update();
}

bool RadioCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Painted text is plain text: the station's name comes from the playlist.
void RadioCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, cardColour);
    const QFontMetrics captionMetrics(font());
    QRect face;
    if (!logo.isNull()) {
        face = centredRect(area, logoSize(logo.size(), area.size()));
        painter.drawPixmap(face, logo);
    } else {
        QFont nameFont = font();
        nameFont.setPixelSize(qRound(QFontInfo(font()).pixelSize() * nameScale));
        painter.setFont(nameFont);
        const QFontMetrics nameMetrics(nameFont);
        const QString shown = nameMetrics.elidedText(name, Qt::ElideRight, area.width() - 2 * captionGap);
        face = centredRect(area, QSize(nameMetrics.horizontalAdvance(shown), nameMetrics.height()));
        painter.setPen(nameColour);
        painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, shown);
        painter.setFont(font());
    }
    const QRect caption(
        area.left(), face.top() - captionGap - captionMetrics.height(), area.width(), captionMetrics.height());
    painter.setPen(captionColour);
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, tr("Radio"));
}
