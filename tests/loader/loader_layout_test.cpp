// The assembled loader's fixed layout: programs already written depend on
// every one of these bytes staying where it is.
#include "loader/loader_stub.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

// Offsets here are file offsets, 100h below the addresses the running program sees. The explicit
// count keeps zero bytes in the string. Nothing checks the range, so offset + count must stay
// within the stub.
std::string bytesAt(std::size_t offset, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(loader::LoaderStub.data()) + offset, count);
}

TEST(LoaderLayout, IsExactly536BytesAndImageFollowsAt0x218) {
    static_assert(loader::loaderStubSize == 0x218);
    EXPECT_EQ(loader::LoaderStub.size(), 536u);
}

TEST(LoaderLayout, BeginsWithNearJumpToTheCodeAt0x21C) {
    // E9h takes a 16-bit displacement, low byte first, so 19h 01h means 0119h.
    EXPECT_EQ(bytesAt(0, 3), std::string("\xE9\x19\x01", 3));
    // The jump is relative to the next instruction: 0x103 + 0x119.
    const int target = 0x103 + (loader::LoaderStub[1] | (loader::LoaderStub[2] << 8));
    EXPECT_EQ(target, 0x21C);
    // Address 21Ch less the load address 100h is file offset 11Ch.
    EXPECT_NE(loader::LoaderStub[0x11C], 0) << "no code where the jump lands";
}

TEST(LoaderLayout, RunTimeFieldsAreZeroInTheFile) {
    // Once loaded, these eight bytes are addresses 103h to 10Ah.
    for (std::size_t offset = 0x003; offset <= 0x00A; ++offset)
        EXPECT_EQ(loader::LoaderStub[offset], 0) << "at file offset " << offset;
}

struct MessageRow {
    std::size_t offset;     // file offset
    std::size_t size;       // bytes including the "$"
    std::string_view text;  // without the "$"
};

TEST(LoaderLayout, MessagesAreAtTheirOffsetsAndEndWithDollar) {
    // The rows leave no gap: 00Bh + 40 = 033h, 033h + 82 = 085h, and 085h + 90 = 0DFh, where the
    // banner starts.
    const MessageRow rows[] = {
        {0x00B, 40, "Unable to locate Resident Mouse driver."},
        {0x033, 82,
         "Unable to load menus: Menu version does not\r\n"
         "match Resident Mouse driver version."},
        {0x085, 90,
         "Unable to load menus: Menu size exceeds current\r\n"
         "Resident Mouse driver memory allocation."},
    };
    for (const MessageRow& row : rows) {
        ASSERT_EQ(row.text.size() + 1, row.size) << row.text;
        EXPECT_EQ(bytesAt(row.offset, row.size), std::string(row.text) + "$");
    }
}

TEST(LoaderLayout, BannerHasTheVersionLineOurNoticeAndAnEmptyLine) {
    const std::size_t banner = 0x0DF;
    EXPECT_EQ(bytesAt(banner, 24), "LOADMENU  Version 3.01\r\n");
    const std::string notice = bytesAt(banner + 24, 32);
    for (char c : notice) {
        EXPECT_GE(c, ' ') << "notice: " << notice;
        EXPECT_LT(c, 0x7F) << "notice: " << notice;
        // A "$" inside the notice would end the DOS print there and lose the rest of the banner.
        EXPECT_NE(c, '$') << "notice: " << notice;
    }
    // The parts add up to 24 + 32 + 5 = 61 bytes.
    EXPECT_EQ(bytesAt(banner + 56, 5), "\r\n\r\n$");
    EXPECT_EQ(banner + 61, 0x11Cu) << "the banner must end where the code begins";
}

}  // namespace
