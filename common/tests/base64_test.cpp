/*
 * Checks the base64 encoder and decoder: each pair in the table must encode and decode to the
 * other, a set of bad inputs must yield an empty optional, and the URL-alphabet variant must
 * round-trip every byte value without '+', '/' or padding.
 */
#include "velmora/common/base64.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* plain;
  const char* encoded;
};

// RFC 4648 test vectors.
constexpr Case kVectors[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
                             {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                             {"foobar", "Zm9vYmFy"}};

TEST(Base64, RoundTripsRfcVectors) {
  for (const auto& c : kVectors) {
    EXPECT_EQ(velmora::base64::encode(std::string_view(c.plain)), c.encoded);
    EXPECT_EQ(velmora::base64::decode(c.encoded), std::string(c.plain));
  }
}

TEST(Base64, RejectsMalformedInput) {
  // The bad inputs cover a length that is not a multiple of four, a character outside the alphabet
  // and wrong padding; each must decode to nullopt.
  for (const char* bad : {"Zg=", "Zm9v!", "Z===", "Zh==", "Zm9vY"}) {
    EXPECT_FALSE(velmora::base64::decode(bad).has_value()) << bad;
  }
}

TEST(Base64, UrlAlphabetHasNoPaddingAndRoundTripsBinary) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  const std::string enc = velmora::base64::encode_url(bytes);
  EXPECT_EQ(enc.find_first_of("+/="), std::string::npos);
  EXPECT_EQ(velmora::base64::decode_url(enc), bytes);
}

}  // namespace
