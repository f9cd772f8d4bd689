// A fresh, empty directory for the running test:
// <ZELK_TEST_TMP, else the system's temporary folder/zelk-tests>/<tag>_<suite>_<test>_<pid>,
// with the '/' of parameterised names replaced, so that tests running side by
// side never share files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ZELKTest {

inline std::filesystem::path scratchRoot() {
  const char* env = std::getenv("ZELK_TEST_TMP");
  return env != nullptr && *env != '\0' ? std::filesystem::path(env)
                                        : std::filesystem::temp_directory_path() / "zelk-tests";
}

inline std::filesystem::path testScratchDirectory(const std::string& tag) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = tag;
  if (info != nullptr) name += std::string("_") + info->test_suite_name() + "_" + info->name();
  name += "_" + std::to_string(::getpid());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path dir = scratchRoot() / name;
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace ZELKTest
