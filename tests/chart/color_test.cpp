/*
 * Checks the colour helpers against fixed tables: lightening and darkening of ARGB values,
 * conversion from COLORREF, and the darker edge colour. Results are compared exactly, so the
 * tables also pin truncation, clamping and the opaque alpha.
 */
#include <gtest/gtest.h>

#include "chart_color.h"

namespace {

struct ArgbCase {
  Gdiplus::ARGB in;
  float amount;
  Gdiplus::ARGB out;
};

TEST(ChartColor, LightenMovesEachChannelTowardsWhite) {
  const ArgbCase kCases[] = {
      {0xFF000000, 120, 0xFF787878},  // black by 120: grey 120
      {0xFFFFFFFF, 120, 0xFFFFFFFF},  // white stays white
      {0x00000000, 0, 0xFF000000},    // the result is always opaque
      {0xFF640A00, 160, 0xFFC5A3A0},  // 100 -> 197, 10 -> 163, 0 -> 160
      {0xFF800000, 1000, 0xFFFFFFFF}, // capped at 255
  };
  for (const ArgbCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in << " by " << c.amount);
    EXPECT_EQ(LightenColor(c.in, c.amount), c.out);
  }
}

TEST(ChartColor, DarkenMovesEachChannelTowardsBlack) {
  // The change is in proportion to the channel: 128 by 200 loses 128 x 200 / 255 and is cut to 27.
  // An input alpha of 10 still comes out as FF.
  const ArgbCase kCases[] = {
      {0xFFFFFFFF, 10, 0xFFF5F5F5},   // white by 10: 245
      {0xFF000000, 10, 0xFF000000},
      {0x10FF8040, 200, 0xFF371B0D},  // 255 -> 55, 128 -> 27, 64 -> 13
      {0xFFFFFFFF, 400, 0xFF000000},  // not below 0
  };
  for (const ArgbCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in << " by " << c.amount);
    EXPECT_EQ(DarkenColor(c.in, c.amount), c.out);
  }
}

TEST(ChartColor, ColorRefBecomesOpaqueArgbWithRedFirst) {
  // B0 is blue in a COLORREF and ends up in the lowest byte of the ARGB value.
  EXPECT_EQ(ColorRefToArgb(0xB07243), 0xFF4372B0u);
  EXPECT_EQ(ColorRefToArgb(0x00FFFFFF), 0xFFFFFFFFu);
  EXPECT_EQ(ColorRefToArgb(0x00000000), 0xFF000000u);
}

TEST(ChartColor, DarkerBy30ClampsAtZero) {
  // A plain subtraction, unlike DarkenColor: EE - 1E = D0, while 10 - 1E stops at 0.
  const struct { COLORREF in, out; } kCases[] = {
      {0xFEFEFE, 0xE0E0E0}, {0x3F64EE, 0x2146D0}, {0x101010, 0x000000}, {0x1E1E1E, 0x000000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in);
    EXPECT_EQ(DarkerColorRef(c.in, 30), c.out);
  }
}

}  // namespace
