// Linked into every test binary: a Caller's wait that fails is a failure of
// the test that waited, at the line that called it.
#include <gtest/gtest.h>

#include "doorkit/testing/caller.h"

namespace {

const bool kInstalled = [] {
  doorkit::testing::Caller::SetFailureHook(
      [](const std::string& message, const char* file, int line) { ADD_FAILURE_AT(file, line) << message; });
  return true;
}();

}  // namespace
