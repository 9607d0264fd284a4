#include "platform/qt/PaintThreads.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace {

constexpr unsigned kPaintThreadStack = 1u << 20;

} // namespace

void StartPaintThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setStackSize(kPaintThreadStack);
    pool->setExpiryTimeout(-1);
    // Each task holds its thread until all have been given out, so that
    // every start() makes a thread of its own (an idle thread would be
    // given the next task instead). start() makes the thread before it
    // returns; nothing here waits for the threads to run, so a thread the
    // system refuses costs a task nobody waits for, not a wait.
    auto go = std::make_shared<QSemaphore>();
    const int threads = pool->maxThreadCount();
    for (int k = 0; k < threads; ++k)
        pool->start([go] { go->acquire(); });
    go->release(threads);
}
