// Waiting in a test for what the event loop brings.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

// Processes events until `done` holds or `ms` milliseconds have passed;
// whether it holds.
template <class Pred>
bool SpinUntil(Pred done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
