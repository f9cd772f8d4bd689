#include "StatusMessage.h"

namespace ZELKSDK {
namespace {
// Not part of the trainer object, so it survives reset().
StatusMessageCallback gStatusMessageCallback = nullptr;
}  // namespace

void setStatusMessageCallback(StatusMessageCallback callback) noexcept { gStatusMessageCallback = callback; }

void sendStatusMessage(const char* text) noexcept {
  if (gStatusMessageCallback == nullptr || text == nullptr) return;
  try {
    gStatusMessageCallback(text);
  } catch (...) {
    // A C++ host whose callback throws must not unwind through the library.
  }
}

void sendStatusMessage(const std::string& text) noexcept { sendStatusMessage(text.c_str()); }

}  // namespace ZELKSDK
