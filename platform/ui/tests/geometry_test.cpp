// Value helpers of the window layer: word packing, colours, MulDiv.
#include <gtest/gtest.h>

#include "platform/ui/geometry.h"

using namespace platform::ui;

TEST(Packing, WordsAndSignedPoints)
{
    // The first argument is the low word: 5 * 65536 + 3 = 0x00050003.
    EXPECT_EQ(MakeLong(3, 5), 0x00050003u);
    EXPECT_EQ(LoWord(MakeLong(0xFFFF, 1)), 0xFFFFu);
    EXPECT_EQ(HiWord(MakeLong(0xFFFF, 1)), 1u);
    // Negative values need sign extension when unpacked; -32768 and 32767 are the ends of a signed
    // 16-bit half.
    struct {
        int x, y;
    } points[] = {{0, 0}, {12, 345}, {-1, -32768}, {32767, -5}};
    for (const auto& p : points) {
        const std::intptr_t packed = MakePointParam(p.x, p.y);
        EXPECT_EQ(PointParamX(packed), p.x);
        EXPECT_EQ(PointParamY(packed), p.y);
    }
}

TEST(Colours, RoundTripThroughWx)
{
    const ColorRef c = MakeColorRef(10, 20, 30);
    // Red is the lowest byte: 10 is 0x0A, 20 is 0x14, 30 is 0x1E.
    EXPECT_EQ(c, 0x001E140Au);
    EXPECT_EQ(FromWxColour(ToWxColour(c)), c);
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesZeroDivisor)
{
    // 40 * 96 / 1440 is 2.67, so 3; 3 / 2 is 1.5, so 2, and -1.5 gives -2; divisor 0 gives -1.
    struct {
        int a, b, c, expected;
    } cases[] = {{40, 96, 1440, 3}, {360, 96, 1440, 24}, {3, 1, 2, 2}, {-3, 1, 2, -2}, {3, -1, 2, -2}, {7, 1, 0, -1}};
    for (const auto& k : cases)
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << "*" << k.b << "/" << k.c;
}

TEST(Rects, NormalizedAndContains)
{
    // Swapped edges are put in order; left and top belong to the rectangle, right does not.
    const Rect r = Rect{30, 40, 10, 20}.Normalized();
    EXPECT_EQ(r, (Rect{10, 20, 30, 40}));
    EXPECT_TRUE(r.Contains(10, 20));
    EXPECT_FALSE(r.Contains(30, 25));
    EXPECT_EQ(Rect::FromWx(r.ToWx()), r);
}
