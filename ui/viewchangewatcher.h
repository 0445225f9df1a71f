#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

// Calls back when the watched widget is shown or resized: then other rows come into view.
class ViewChangeWatcher : public QObject {
public:
    ViewChangeWatcher(QWidget* watched, std::function<void()> changed)
        : QObject(watched)
        , changed(std::move(changed))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            changed();
        return false;
    }

private:
    std::function<void()> changed;
};
