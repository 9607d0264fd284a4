/*
 * Supplies a quiet default behind each seam and one global pointer per seam that selects the
 * installed implementation. Each accessor dereferences its pointer, and each setter replaces it
 * or, on null, points it back at the default, so no pointer is ever null. The default dispatcher
 * only queues posted tasks under a mutex; they run when RunPostedTasks drains the queue on the
 * calling thread.
 */
#include "platform/Seams.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <mutex>
#include <utility>

namespace {

class QuietMessages final : public IMessages {
public:
    void Beep() override {}
    int Show(MessageKind kind, const std::string&, const std::string&) override
    {
        // Question boxes answer No, so code that asks before acting declines; every other kind
        // answers OK.
        return kind == MessageKind::Question ? ID_NO : ID_OK;
    }
};

class SystemClock final : public IClock {
public:
    SLocalDateTime Now() override
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&t, &tm);
        // The epoch count modulo 1000 gives the millisecond within the current second, which
        // to_time_t drops.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
    }
};

class NoWaitCursor final : public IWaitCursor {
public:
    void Begin() override {}
    void End() override {}
};

class MemoryClipboard final : public IClipboard {
public:
    std::string GetText() override { return text_; }
    // substr clamps the length to the text's size, so a maxBytes beyond it returns the whole text.
    std::string GetTextPrefix(std::size_t maxBytes) override { return text_.substr(0, maxBytes); }
    void SetText(std::string text) override
    {
        text_ = std::move(text);
        // The count grows on every SetText, even when the new text equals the old.
        ++changes_;
    }
    std::uint64_t ChangeCount() override { return changes_; }

private:
    std::string text_;
    std::uint64_t changes_ = 0;
};

class QueueDispatcher final : public IGuiDispatcher {
public:
    void Post(std::function<void()> task) override
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    // Takes one task at a time and releases the lock before running it, so a task may Post more
    // work; those tasks run in the same call, which returns only once the queue is empty.
    int RunAll()
    {
        int ran = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty())
                    return ran;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
            ++ran;
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

QuietMessages g_quietMessages;
SystemClock g_systemClock;
NoWaitCursor g_noWaitCursor;
MemoryClipboard g_memoryClipboard;
QueueDispatcher g_queueDispatcher;

IMessages* g_messages = &g_quietMessages;
IClock* g_clock = &g_systemClock;
IWaitCursor* g_waitCursor = &g_noWaitCursor;
IClipboard* g_clipboard = &g_memoryClipboard;
IGuiDispatcher* g_dispatcher = &g_queueDispatcher;

} // namespace

// Reads the whole text, then shortens it: "abcdef" with maxBytes 4 gives "abcd".
std::string IClipboard::GetTextPrefix(std::size_t maxBytes)
{
    std::string text = GetText();
    if (text.size() > maxBytes)
        text.resize(maxBytes);
    return text;
}

IMessages& Messages() { return *g_messages; }
void SetMessages(IMessages* impl) { g_messages = impl ? impl : &g_quietMessages; }
IClock& Clock() { return *g_clock; }
void SetClock(IClock* impl) { g_clock = impl ? impl : &g_systemClock; }
IWaitCursor& WaitCursor() { return *g_waitCursor; }
void SetWaitCursor(IWaitCursor* impl) { g_waitCursor = impl ? impl : &g_noWaitCursor; }
IClipboard& Clipboard() { return *g_clipboard; }
void SetClipboard(IClipboard* impl) { g_clipboard = impl ? impl : &g_memoryClipboard; }
IGuiDispatcher& GuiDispatcher() { return *g_dispatcher; }
void SetGuiDispatcher(IGuiDispatcher* impl) { g_dispatcher = impl ? impl : &g_queueDispatcher; }
// Drains the default queue directly, whichever dispatcher is installed.
int RunPostedTasks() { return g_queueDispatcher.RunAll(); }
