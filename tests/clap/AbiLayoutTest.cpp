// The ABI layout is checked at compile time in the declarations themselves; including every header
// here makes this program fail to build on any slip. The few runtime checks cover values hosts compare.
#include "clap/abi/clap.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AbiLayout, VersionIsOneTwoTen)
{
   EXPECT_EQ(CLAP_VERSION.major, 1u);
   EXPECT_EQ(CLAP_VERSION.minor, 2u);
   EXPECT_EQ(CLAP_VERSION.revision, 10u);
   EXPECT_TRUE(clap_version_is_compatible(CLAP_VERSION));
   EXPECT_FALSE(clap_version_is_compatible(clap_version_t{0, 1, 0}));
}

TEST(AbiLayout, ConstantsHostsDependOn)
{
   EXPECT_EQ(CLAP_INVALID_ID, 0xFFFFFFFFu);
   EXPECT_EQ(CLAP_CORE_EVENT_SPACE_ID, 0);
   EXPECT_EQ(CLAP_BEATTIME_FACTOR, 2147483648LL);
   EXPECT_EQ(CLAP_PARAM_REQUIRES_PROCESS, 1 << 15);
   EXPECT_EQ(CLAP_TRANSPORT_IS_LOOP_ACTIVE, 1 << 6);
   EXPECT_EQ(CLAP_LOG_HOST_MISBEHAVING, 5);
   EXPECT_STREQ(CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory");
   EXPECT_STREQ(CLAP_EXT_TRACK_INFO_COMPAT, "clap.track-info.draft/1");
   EXPECT_STREQ(CLAP_WINDOW_API_X11, "x11");
}
