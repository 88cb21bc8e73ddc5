/*
 * The version string agrees with the major part of the packed number.
 */
#include <gtest/gtest.h>

#include "framework/PlimvexVersion.h"

TEST(Version, StringMatchesPackedNumber) {
  EXPECT_STREQ(dovemarch::kPlimvexVersionString, "4.1.0");
  EXPECT_EQ(dovemarch::kPlimvexVersion >> 16, 4);
}
