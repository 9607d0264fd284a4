/*
 * Checks that questions answer no by default, that a recorder's queued answer is used once, and
 * that posted tasks wait for RunPostedTasks.
 */
#include <gtest/gtest.h>

#include "common/Recorders.h"
#include "platform/Seams.h"

TEST(Seams, QuietDefaultsAndRecorder)
{
    EXPECT_EQ(Messages().Show(MessageKind::Question, "c", "t"), ID_NO);
    {
        MessageRecorder rec;
        rec.Answer(true);
        EXPECT_EQ(Messages().Show(MessageKind::Question, "c", "t"), ID_YES);
        EXPECT_EQ(Messages().Show(MessageKind::Question, "c", "t"), ID_NO);
        ASSERT_EQ(rec.Count(), 2u);
        EXPECT_EQ(rec.Last().caption, "c");
    }
    int ran = 0;
    GuiDispatcher().Post([&] { ++ran; });
    // Posting only queues the task; nothing runs until the explicit call below.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(RunPostedTasks(), 1);
    EXPECT_EQ(ran, 1);
}
