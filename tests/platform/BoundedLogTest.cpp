/*
 * Checks that platform::BoundedLog keeps only its newest entries once full, both while pushing and
 * when its capacity is lowered; raising the capacity keeps what is there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/BoundedLog.h"

namespace {

using Log = platform::BoundedLog<int>;

// Pushes 1 through count into a fresh log, so the returned values show which entries survived:
// capacity 3 with 7 pushes keeps 5, 6, 7.
std::vector<int> Pushed(std::size_t capacity, int count) {
    Log log(capacity);
    for (int i = 1; i <= count; ++i) log.push_back(i);
    return log.ToVector();
}

TEST(BoundedLogTest, KeepsTheNewestEntriesUpToItsCapacity) {
    const struct {
        std::size_t capacity;
        int pushed;
        std::vector<int> kept;
    } cases[] = {
        {3, 2, {1, 2}},
        {3, 3, {1, 2, 3}},
        {3, 7, {5, 6, 7}},
        {1, 4, {4}},
        {0, 5, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pushed(c.capacity, c.pushed), c.kept) << c.capacity << " " << c.pushed;
    }
}

TEST(BoundedLogTest, ShrinkingDropsTheOldestAndGrowingKeepsWhatIsThere) {
    Log log(5);
    for (int i = 1; i <= 5; ++i) log.push_back(i);
    log.SetCapacity(2);
    // Lowering the capacity from 5 to 2 drops 1, 2 and 3.
    EXPECT_EQ(log, (std::vector<int>{4, 5}));
    log.SetCapacity(4);
    log.push_back(6);
    EXPECT_EQ(log, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(log.front(), 4);
    EXPECT_EQ(log[2], 6);
    log.clear();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(log.capacity(), 4u);
}

}  // namespace
