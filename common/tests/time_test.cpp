/*
 * Checks ISO 8601 parsing and formatting: fractions, numeric offsets converted to UTC, and text
 * that must be rejected.
 */
#include "velmora/common/time.hpp"

#include <gtest/gtest.h>

namespace {

using velmora::time::format_iso8601;
using velmora::time::parse_iso8601;

TEST(Time, ParsesAndFormatsUtc) {
  const auto t = parse_iso8601("2026-03-29T01:30:00.250Z");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(format_iso8601(*t), "2026-03-29T01:30:00Z");
  EXPECT_EQ(format_iso8601(*t, true), "2026-03-29T01:30:00.250Z");
}

TEST(Time, OffsetsConvertToUtc) {
  EXPECT_EQ(parse_iso8601("2026-03-29T03:30:00+02:00"), parse_iso8601("2026-03-29T01:30:00Z"));
  // The offset is subtracted, so 23:00 at -01:30 becomes 00:30 UTC on the next day, and here also
  // in the next year.
  EXPECT_EQ(parse_iso8601("2026-12-31T23:00:00-01:30"), parse_iso8601("2027-01-01T00:30:00Z"));
}

TEST(Time, RejectsMalformedText) {
  // The cases are an empty string, an impossible date, hour 24, a date with no time, a time with
  // no zone, text after the zone and a dot with no digits.
  for (const char* bad : {"", "2026-02-30T00:00:00Z", "2026-01-01T24:00:00Z", "2026-01-01",
                          "2026-01-01T00:00:00", "2026-01-01T00:00:00Zjunk", "2026-01-01T00:00:00."}) {
    EXPECT_FALSE(parse_iso8601(bad).has_value()) << bad;
  }
}

}  // namespace
