#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

// Hands what `future` gives to `deliver` on the thread of `context`: always later, from that
// thread's event loop (even when the future is finished already), and never once `context` is
// gone. The work behind the future must touch nothing but what it holds by value.
template <typename Result, typename Deliver>
void deliverLater(QObject* context, QFuture<Result> future, Deliver deliver)
{
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, deliver = std::move(deliver)] {
        watcher->deleteLater();
        if constexpr (std::is_void_v<Result>)
            deliver();
        else
            deliver(watcher->result());
    });
    watcher->setFuture(std::move(future));
}
