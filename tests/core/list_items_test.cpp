// The element store of lists: blocks of 16, 32, 64, ... elements behind one index.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "helpers.h"

namespace vok {
namespace {

// Element i holds i * 10, so every check below can tell an index from its value; numbers(20), for
// example, gives 0, 10, ..., 190.
BlockList<int> numbers(int count) {
    BlockList<int> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(i * 10);
    }
    return list;
}

TEST(BlockList, IndexesReachEveryElementAcrossBlockEdges) {
    const BlockList<int> list = numbers(1000);
    ASSERT_EQ(list.size(), 1000u);
    // The first blocks end after 16, 48, 112, 240, 496 and 1008 elements.
    for (int i : {0, 15, 16, 47, 48, 111, 112, 239, 240, 495, 496, 999}) {
        // The expected value is ten times the index, and streaming i names the index that failed.
        EXPECT_EQ(list[static_cast<size_t>(i)], i * 10) << i;
    }
    EXPECT_EQ(list.front(), 0);
    EXPECT_EQ(list.back(), 9990);
    int expected = 0;
    for (int v : list) {
        ASSERT_EQ(v, expected);
        expected += 10;
    }
    // 1000 steps of ten end at 10000, so this also proves the range-for visited exactly 1000
    // elements.
    EXPECT_EQ(expected, 10000);
    // Subtracting iterators must give the element count, which std::sort and std::find below also
    // rely on.
    EXPECT_EQ(list.end() - list.begin(), 1000);
}

TEST(BlockList, AnElementStaysWhereItIsWhileTheListGrows) {
    BlockList<std::string> list;
    list.push_back("first");
    // The address is taken before growth; the 5000 appends below cross many block edges, and the
    // check after them fails if any growth moved an existing element.
    const std::string* first = &list[0];
    for (int i = 0; i < 5000; ++i) {
        list.emplace_back(100, 'x');
    }
    EXPECT_EQ(first, &list[0]);
    EXPECT_EQ(*first, "first");
    // Index 5000 is the last element: "first" at 0 plus 5000 appends.
    EXPECT_EQ(list[5000], std::string(100, 'x'));
}

TEST(BlockList, InsertAndEraseShiftTheElementsAfterThem) {
    BlockList<int> list = numbers(20);  // 0, 10, ..., 190: two blocks
    list.insert(list.begin(), -1);
    // After the -1 went in at the front, index k holds (k - 1) * 10, so 555 lands between 150 at
    // 16 and 160, which moves to 18.
    list.insert(list.begin() + 17, 555);  // right at the first block's edge
    list.insert(list.end(), 999);
    ASSERT_EQ(list.size(), 23u);
    EXPECT_EQ(list[0], -1);
    EXPECT_EQ(list[1], 0);
    EXPECT_EQ(list[16], 150);
    EXPECT_EQ(list[17], 555);
    EXPECT_EQ(list[18], 160);
    EXPECT_EQ(list[22], 999);
    // Erasing at 17 first matters: erasing the front first would move 555 to index 16.
    list.erase(list.begin() + 17);
    list.erase(list.begin());
    list.erase(list.end() - 1);
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()),
              (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190}));
}

TEST(BlockList, CopiesAreApartAndMovesLeaveTheSourceEmpty) {
    BlockList<std::string> list;
    for (const char* s : {"a", "b", "c"}) {
        list.push_back(s);
    }
    BlockList<std::string> copy = list;
    copy[1] = "changed";
    // Changing the copy must leave the source's "b" untouched.
    EXPECT_EQ(list[1], "b");
    BlockList<std::string> moved = std::move(list);
    EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty and usable
    list.push_back("again");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(moved.begin(), moved.end()), (std::vector<std::string>{"a", "b", "c"}));
    // Copy-assigning onto a list that already holds elements replaces them with the copy's.
    moved = copy;
    EXPECT_EQ(moved[1], "changed");
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.push_back("z");
    EXPECT_EQ(moved.back(), "z");
}

TEST(BlockList, WorksWithTheStandardAlgorithms) {
    BlockList<int> list = numbers(100);
    std::reverse(list.begin(), list.end());
    // Reversing 0..990 in steps of ten puts 990 first and 0 last.
    EXPECT_EQ(list[0], 990);
    EXPECT_EQ(list[99], 0);
    std::sort(list.begin(), list.end());
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    // After sorting, 500 is back at index 50 because the values are 0..990 in steps of ten.
    EXPECT_EQ(std::find(list.begin(), list.end(), 500) - list.begin(), 50);
}

TEST(BlockList, BlocksOfTwoMebibytesAndMoreStartOnAHugePageBoundary) {
    BlockList<Value> list;
    for (Int i = 0; i < 300000; ++i) {
        // Each index divisible by 7 holds a 20-character string of letter 'a' + i % 26, and every
        // other index holds Int i, so both alternatives of Value are spread across the blocks.
        list.push_back(i % 7 == 0 ? Value{std::string(20, static_cast<char>('a' + i % 26))} : Value{i});
    }
    // Values are 24 bytes: block 13, from index 131056 and of 131072 slots, is the first of 2 MiB or more.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&list[131056]) % (std::uintptr_t{2} << 20), 0u);
    // 262128 = 131056 + 131072 is where block 14 starts, twice the size of block 13, so it must be
    // on a 2 MiB boundary too; block 12, at 65536 * 24 bytes, is only 1.5 MiB.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&list[262128]) % (std::uintptr_t{2} << 20), 0u);
    // 131054 = 7 * 18722, so index 131054 holds text and 131055 holds an Int.
    EXPECT_EQ(std::get<Int>(list[131055]), 131055);
    EXPECT_EQ(std::get<Text>(list[131054]).view(), std::string(20, 'a' + 131054 % 26));
    EXPECT_EQ(std::get<Int>(list[299998]), 299998);

    // 299999 = 7 * 42857, so the copy's last element is text. Clearing the source afterwards must
    // leave the copy whole and the source ready for new elements.
    BlockList<Value> copy = list;
    list.clear();
    EXPECT_EQ(copy.size(), 300000u);
    EXPECT_EQ(std::get<Text>(copy[299999]).view(), std::string(20, 'a' + 299999 % 26));
    list.push_back(Int{1});
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace vok
