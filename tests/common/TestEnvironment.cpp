/*
 * Before each test, a gtest listener clears every seam fake, runs tasks still posted and restores
 * the globals. CommaLocale switches LC_NUMERIC to the first comma locale the system accepts and
 * puts the previous one back.
 */
#include "common/TestEnvironment.h"

#include <clocale>

#include "common/Recorders.h"
#include "platform/GlobalReset.h"

namespace {
class ResetListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        SetMessages(nullptr);
        SetClock(nullptr);
        SetWaitCursor(nullptr);
        SetClipboard(nullptr);
        SetGuiDispatcher(nullptr);
        // Tasks left over from the previous test run here, before the globals are restored.
        RunPostedTasks();
        RestoreAllGlobals();
    }
};
} // namespace

void OstTestEnvironment::SetUp()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetListener);
}

CommaLocale::CommaLocale()
{
    const char* cur = std::setlocale(LC_NUMERIC, nullptr);
    previous_ = cur ? cur : "C";
    // When none of these names is accepted, the locale stays unchanged and ok_ stays false.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            ok_ = true;
            break;
        }
    }
}

CommaLocale::~CommaLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
