// Named profiling blocks around the training stages.  Without ZELK_PROFILING
// the macros compile to nothing; with it, each block records its name and its
// duration into a process-wide list that tools may read.
#pragma once

#if defined(ZELK_PROFILING)
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ZELKVision::Profiler {

struct BlockRecord {
  const char* name;
  std::int64_t nanoseconds;
};

// All blocks closed so far, in closing order.  Not thread-safe: blocks are
// only opened on the caller's thread, outside the parallel loops.
std::vector<BlockRecord>& records();

class ScopedBlock {
 public:
  explicit ScopedBlock(const char* name) noexcept : mName(name), mStart(std::chrono::steady_clock::now()) {}
  ~ScopedBlock() {
    const auto end = std::chrono::steady_clock::now();
    try {
      records().push_back({mName, std::chrono::duration_cast<std::chrono::nanoseconds>(end - mStart).count()});
    } catch (...) {
    }
  }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;

 private:
  const char* mName;
  std::chrono::steady_clock::time_point mStart;
};

}  // namespace ZELKVision::Profiler

#define ZELK_PROFILE_CAT2(a, b) a##b
#define ZELK_PROFILE_CAT(a, b) ZELK_PROFILE_CAT2(a, b)
#define ZELK_PROFILE_BLOCK(name) ::ZELKVision::Profiler::ScopedBlock ZELK_PROFILE_CAT(zelkProfileBlock, __LINE__)(name)
#else
#define ZELK_PROFILE_BLOCK(name) ((void)0)
#endif
