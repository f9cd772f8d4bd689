// The seed of a randomised test: ZELK_TEST_SEED when it is set, so that a
// failing run can be repeated exactly, else a fresh one from random_device.
// Tests report the seed they used when they fail.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

namespace ZELKTest {

inline std::uint32_t testSeed() {
  if (const char* env = std::getenv("ZELK_TEST_SEED")) {
    return static_cast<std::uint32_t>(std::strtoul(env, nullptr, 10));
  }
  return std::random_device{}();
}

}  // namespace ZELKTest
