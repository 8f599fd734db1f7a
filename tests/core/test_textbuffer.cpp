// The process-wide text buffer.
#include <gtest/gtest.h>

#include <string>

#include "textbuffer.h"

namespace {

// Each test starts and ends with txtbuf_Free so that the process-wide buffer one test leaves
// behind cannot change what the next test sees.
class TextBuffer : public ::testing::Test {
protected:
    void SetUp() override { txtbuf_Free(); }
    void TearDown() override { txtbuf_Free(); }
};

TEST_F(TextBuffer, StartsEmpty)
{
    EXPECT_EQ(txtbuf_Get(), nullptr);
    EXPECT_EQ(txtbuf_Size(), 0u);
}

TEST_F(TextBuffer, EmptyStringAllocatesTheFirstStorage)
{
    // Adding an empty string succeeds and still allocates storage: the first allocation is 512
    // bytes, even though only the terminating NUL is stored.
    ASSERT_EQ(txtbuf_Add(""), 1);
    ASSERT_NE(txtbuf_Get(), nullptr);
    EXPECT_STREQ(txtbuf_Get(), "");
    EXPECT_EQ(txtbuf_Size(), 512u);
}

TEST_F(TextBuffer, CapacityDoublesAsTextGrows)
{
    const std::string first(300, 'a'), second(300, 'b');
    ASSERT_EQ(txtbuf_Add(first.c_str()), 1);
    EXPECT_EQ(txtbuf_Size(), 512u);
    // 300 + 300 characters plus the NUL need 601 bytes, which is more than 512, so the capacity
    // doubles to 1024.
    ASSERT_EQ(txtbuf_Add(second.c_str()), 1);
    EXPECT_EQ(txtbuf_Size(), 1024u);
    EXPECT_EQ(std::string(txtbuf_Get()), first + second);
}

TEST_F(TextBuffer, LargeFirstPieceGetsItsPowerOfTwoAtOnce)
{
    const std::string piece(1000, 'x');
    // 1000 characters plus the NUL need 1001 bytes, so the first allocation is already 1024 and
    // not 512.
    ASSERT_EQ(txtbuf_Add(piece.c_str()), 1);
    EXPECT_EQ(txtbuf_Size(), 1024u);
}

TEST_F(TextBuffer, PiecesThatExactlyFillTheCapacityLeaveRoomForTheNul)
{
    const std::string piece(511, 'y');
    ASSERT_EQ(txtbuf_Add(piece.c_str()), 1);
    EXPECT_EQ(txtbuf_Size(), 512u);
    // 511 characters plus the NUL fill the 512 bytes exactly. One more character needs 513 bytes,
    // which forces the doubling to 1024.
    ASSERT_EQ(txtbuf_Add("z"), 1);
    EXPECT_EQ(txtbuf_Size(), 1024u);
    EXPECT_EQ(std::string(txtbuf_Get()), piece + "z");
}

TEST_F(TextBuffer, GrowOfZeroChangesNothing)
{
    ASSERT_EQ(txtbuf_Add("kept"), 1);
    // Grow(0) returns nullptr, and the text and capacity stay as they were.
    EXPECT_EQ(txtbuf_Grow(0), nullptr);
    EXPECT_STREQ(txtbuf_Get(), "kept");
    EXPECT_EQ(txtbuf_Size(), 512u);
}

TEST_F(TextBuffer, GrowKeepsTextAndZeroFillsTheRest)
{
    ASSERT_EQ(txtbuf_Add("abc"), 1);
    // A request for 3000 bytes is rounded up to the power of two 4096. Every byte after the
    // existing text must read as zero.
    char* storage = txtbuf_Grow(3000);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(txtbuf_Size(), 4096u);
    EXPECT_STREQ(storage, "abc");
    for (int i = 3; i < 4096; i++)
        ASSERT_EQ(storage[i], '\0') << i;
    // A smaller request returns the same storage and keeps the 4096-byte capacity.
    EXPECT_EQ(txtbuf_Grow(100), storage); // no shrinking
}

TEST_F(TextBuffer, FreeIsHarmlessWhenRepeated)
{
    txtbuf_Free();
    ASSERT_EQ(txtbuf_Add("x"), 1);
    txtbuf_Free();
    txtbuf_Free();
    EXPECT_EQ(txtbuf_Get(), nullptr);
    EXPECT_EQ(txtbuf_Size(), 0u);
}

TEST_F(TextBuffer, ClearEmptiesTheTextAndKeepsTheStorage)
{
    // Clearing before anything was added leaves Get at nullptr. After an Add, Clear empties the
    // text but keeps the 1024-byte storage, and the next Add starts from the beginning.
    txtbuf_Clear();
    EXPECT_EQ(txtbuf_Get(), nullptr);
    const std::string piece(700, 'q');
    ASSERT_EQ(txtbuf_Add(piece.c_str()), 1);
    txtbuf_Clear();
    EXPECT_STREQ(txtbuf_Get(), "");
    EXPECT_EQ(txtbuf_Size(), 1024u);
    ASSERT_EQ(txtbuf_Add("after"), 1);
    EXPECT_STREQ(txtbuf_Get(), "after");
}

} // namespace
