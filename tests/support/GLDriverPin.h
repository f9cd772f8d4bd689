// Keeps the OpenGL driver modules of the first rendering context loaded for the
// rest of a test program.  The renderer releases GLFW at the end of every run,
// and with it the display and Mesa's driver; allocations that only the
// unloaded driver's globals still point to then count as leaks for
// LeakSanitizer, at an "<unknown module>" that no suppression can name.
// Including this header registers a test environment that opens one context,
// marks the loaded DRI driver as never to be unloaded and closes it
// again; without a display it does nothing.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include <gtest/gtest.h>

#include "ObjectTracker/Trainer/Image/MVGRenderer.h"

namespace ZELKTest {

inline void pinGLDriverModules() {
  ZELKSDK::MVGRenderer probe;
  if (!probe.initWindow(16, 16, false)) return;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) -> int {
        const char* name = info->dlpi_name;
        // Only the driver itself: the GLX vendor library must come and go
        // with the GL library that loads it, or a later context fails.
        if (name != nullptr && std::strstr(name, "_dri.so") != nullptr) {
          // The handle is never closed; RTLD_NODELETE keeps the module even
          // when every other reference goes.
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
  probe.shutdown();
}

class GLDriverPinEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { pinGLDriverModules(); }
};

inline const bool kGLDriverPinRegistered =
    (::testing::AddGlobalTestEnvironment(new GLDriverPinEnvironment), true);

}  // namespace ZELKTest
