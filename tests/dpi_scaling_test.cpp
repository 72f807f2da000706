/*
 * Tests scaledToDpi, which scales a layout value from layoutDpi to a screen DPI. It also tests
 * scaledControlBox, which places each form control's box at a given DPI. The checks cover
 * rounding, edge order, closeness to the exact scaled table, and that controls apart at layoutDpi
 * never overlap when scaled.
 */
#include "form/dpi_scaling.h"

#include <gtest/gtest.h>

#include <climits>

#include "form/form_layout.h"

namespace {

// The DPIs run from below the layout's 96 (72) up to five times it (480).
constexpr int screenDpis[] = {72, 96, 120, 144, 168, 192, 240, 288, 480};

// Halves round away from zero: 3 at 144 is 4.5 and gives 5, and -1 at 144 is -1.5 and gives -2.
// The 1-at-47 case is 0.49 and gives 0. INT_MAX times 96 does not fit in an int, so those two
// cases pass only if the product is formed wider.
TEST(ScaledToDpi, RoundsAsMulDiv) {
    const struct {
        int value, dpi, expected;
    } cases[] = {
        {20, 96, 20},
        {20, 144, 30},
        {560, 120, 700},
        {380, 144, 570},
        {0, 144, 0},
        {1, 144, 2},
        {3, 144, 5},
        {2, 120, 3},
        {7, 120, 9},
        {5, 120, 6},
        {-27, 144, -41},
        {-1, 144, -2},
        {-2, 120, -3},
        {20, 72, 15},
        {1, 72, 1},
        {1, 47, 0},
        {16, 168, 28},
        {INT_MAX, 96, INT_MAX},
        {INT_MIN, 96, INT_MIN},
        {1000000, 480, 5000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaledToDpi(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi;
}

// Edges keep their order at every DPI: what ends before another begins at 96 still does.
TEST(ScaledToDpi, KeepsEdgesInOrder) {
    // Below layoutDpi, neighbours may round to one value: at 72, 2 gives 1.5, which rounds to 2,
    // and 3 gives 2.25, which also rounds to 2. So only non-decreasing is required there. At or
    // above layoutDpi, each step must grow.
    for (int dpi : screenDpis)
        for (int value = -700; value < 700; ++value) {
            ASSERT_LE(scaledToDpi(value, dpi), scaledToDpi(value + 1, dpi))
                << value << " at " << dpi;
            if (dpi >= layoutDpi)
                ASSERT_LT(scaledToDpi(value, dpi), scaledToDpi(value + 1, dpi))
                    << value << " at " << dpi;
        }
}

// The comparisons are strict, so a box ending at x = 10 and one starting at x = 10 count as apart.
bool overlap(const ControlBox& a, const ControlBox& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST(ScaledControlBox, IsTheTableAt96AndScaledElsewhere) {
    for (int id = 0; id < FieldCount; ++id) {
        SCOPED_TRACE(id);
        const FormControl& control = formControls[id];
        int height = controlHeight(recordField(id).kind);
        // At layoutDpi the box must equal the table exactly, but its height comes from the field's
        // kind, not the table.
        ControlBox at96 = scaledControlBox(id, layoutDpi);
        EXPECT_EQ(at96.x, control.x);
        EXPECT_EQ(at96.y, control.y);
        EXPECT_EQ(at96.width, control.width);
        EXPECT_EQ(at96.height, height);
        for (int dpi : screenDpis) {
            SCOPED_TRACE(dpi);
            ControlBox box = scaledControlBox(id, dpi);
            double factor = dpi / 96.0;
            EXPECT_NEAR(box.x, control.x * factor, 0.5);
            EXPECT_NEAR(box.y, control.y * factor, 0.5);
            // Width and height get a whole pixel of leeway against the exact product, while
            // positions get half a pixel.
            EXPECT_NEAR(box.width, control.width * factor, 1.0);
            EXPECT_NEAR(box.height, height * factor, 1.0);
        }
    }
}

TEST(ScaledControlBox, ControlsApartAt96StayApart) {
    int apartPairs = 0;
    for (int a = 0; a < FieldCount; ++a)
        for (int b = a + 1; b < FieldCount; ++b) {
            // Pairs that already overlap at layoutDpi are skipped, since only separation must be
            // kept.
            if (overlap(scaledControlBox(a, layoutDpi), scaledControlBox(b, layoutDpi))) continue;
            ++apartPairs;
            for (int dpi : screenDpis)
                EXPECT_FALSE(overlap(scaledControlBox(a, dpi), scaledControlBox(b, dpi)))
                    << a << " and " << b << " at " << dpi;
        }
    // This fails if so few pairs are apart that the separation check would cover almost nothing.
    EXPECT_GT(apartPairs, FieldCount);
}

}  // namespace
