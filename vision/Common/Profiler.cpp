/*
 * Defines the shared record list, in profiling builds only.
 */
#include "Common/Profiler.h"

#if defined(ZELK_PROFILING)
namespace ZELKVision::Profiler {
std::vector<BlockRecord>& records() {
  // Constructed on the first call.
  static std::vector<BlockRecord> list;
  return list;
}
}  // namespace ZELKVision::Profiler
#endif
