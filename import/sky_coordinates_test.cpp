/*
 * Runs both coordinate readers over one table of texts, where an empty optional means that the
 * reader has to refuse the text.
 */
#include "import/sky_coordinates.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(SkyCoordinates, DegreesOrSexagesimal) {
  struct Case {
    const char* text;
    std::optional<double> ra, dec;  // the arithmetic of each text
  };
  // A text with colons differs by a factor of 15 between the two readers: "12:30" is 187.5 as
  // right ascension and 12.5 as declination.
  const Case cases[] = {
      {"275.02", 275.02, std::nullopt},
      {"18:20:04.8", 15.0 * (18 + 20 / 60.0 + 4.8 / 3600.0), 18 + 20 / 60.0 + 4.8 / 3600.0},
      {"+64:39:36", std::nullopt, 64 + 39 / 60.0 + 36 / 3600.0},  // 64 h is no RA
      {"-00:30:00", std::nullopt, -0.5},
      {"-12.5", std::nullopt, -12.5},
      {"12:30", 187.5, 12.5},
      {"12:60:00", std::nullopt, std::nullopt},
      {"1:2:3:4", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt},
      {"400", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> ra = RightAscensionDegrees(c.text);
    const std::optional<double> dec = DeclinationDegrees(c.text);
    // Presence is compared first and the value only where both sides have one, so a wrong refusal
    // is reported without dereferencing an empty optional.
    EXPECT_EQ(ra.has_value(), c.ra.has_value()) << c.text;
    if (ra && c.ra) {
      EXPECT_NEAR(*ra, *c.ra, 1e-12) << c.text;
    }
    EXPECT_EQ(dec.has_value(), c.dec.has_value()) << c.text;
    if (dec && c.dec) {
      EXPECT_NEAR(*dec, *c.dec, 1e-12) << c.text;
    }
  }
}

}  // namespace
}  // namespace kelvara
