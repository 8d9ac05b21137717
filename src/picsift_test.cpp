#include "picsift.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform.h"

namespace picsift {
namespace {

TEST(UncaughtException, EndsTheRunWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::setProgramName("picsift");
  EXPECT_EXIT(
      {
        try {
          throw std::bad_alloc();
        } catch (...) {
          endForUncaughtException();
        }
      },
      testing::ExitedWithCode(1), "^picsift: error: out of memory\n$");
  EXPECT_EXIT(
      {
        try {
          throw 42;
        } catch (...) {
          endForUncaughtException();
        }
      },
      testing::ExitedWithCode(1), "^picsift: error: unexpected failure\n$");
  // What reaches std::terminate, as the tool's run sets it up.
  EXPECT_EXIT(
      {
        std::set_terminate(endForUncaughtException);
        // An exception that leaves a thread's function calls std::terminate.
        std::thread([] { throw std::runtime_error("no room for the words"); }).join();
      },
      testing::ExitedWithCode(1), "^picsift: error: no room for the words\n$");
}

}  // namespace
}  // namespace picsift
