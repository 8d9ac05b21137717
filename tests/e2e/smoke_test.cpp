/*
 * Checks that the built program starts and --version exits with 0.
 */
#include <gtest/gtest.h>

#include "harness.h"

TEST(Smoke, VersionRuns) {
  e2e::Sandbox box;
  auto r = box.run({"--version"});
  EXPECT_EQ(r.status, 0);
}
