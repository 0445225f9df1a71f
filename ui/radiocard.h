#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

// What the video area shows while a station without a picture plays: a quiet "Radio" above the
// station's logo or, without one, its name. It covers its parent, the video area, and follows its
// size; clicks pass through to the video area below.
class RadioCard : public QWidget {
    Q_OBJECT

public:
    explicit RadioCard(QWidget* videoArea);

    void showStation(const QString& name, const QPixmap& logo = QPixmap());
    void setLogo(const QPixmap& logo);

    QString stationName() const { return name; }
    bool showsLogo() const { return !logo.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString name;
    QPixmap logo;
};
