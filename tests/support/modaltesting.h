#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

// Scripted answers to the modal dialogs the code under test opens.
namespace ModalTesting {

constexpr int modalWaitMs = 10000;

// Rejects every modal dialog that shows while `window` lives, for tests that fill the window
// themselves: without any source it asks for one.
inline void rejectDialogsOf(QWidget* window)
{
    auto* dismisser = new QTimer(window);
    QObject::connect(dismisser, &QTimer::timeout, window, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    dismisser->start(20);
}

// Acts on the next modal widget of that kind once it shows: its own event loop keeps the test
// blocked meanwhile, so it is found by polling. A widget that never comes is noted in `missed`,
// and whatever modal dialog blocks the test then is closed, so that a fault ends in a failure and
// not a hang.
template <typename Widget>
void onNextModal(QObject* owner, std::type_identity_t<std::function<void(Widget*)>> act, bool* missed = nullptr)
{
    auto* poll = new QTimer(owner);
    poll->setInterval(10);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, missed, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* widget = qobject_cast<Widget*>(modal);
        if (widget != nullptr && widget->isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(widget);
            return;
        }
        *waited += poll->interval();
        if (*waited < modalWaitMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (missed != nullptr)
            *missed = true;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    poll->start();
}

// The scripted answers of one test function: begin() in init(), and in cleanup()
// `QVERIFY2(script.end(), ...)`, which drops the answers still waiting and tells whether every
// dialog they expected came.
class Script {
public:
    void begin()
    {
        answers = std::make_unique<QObject>();
        missed = false;
    }
    bool end()
    {
        answers.reset();
        return !missed;
    }

    // Owns the answers made with onNextModal() directly.
    QObject* owner() const { return answers.get(); }

    template <typename Widget> void onNext(std::type_identity_t<std::function<void(Widget*)>> act)
    {
        onNextModal<Widget>(answers.get(), std::move(act), &missed);
    }

private:
    std::unique_ptr<QObject> answers;
    bool missed = false;
};

} // namespace ModalTesting
