// Internal diagnostics: a message text with "{}" placeholders and a channel tag.
// No sink receives them, so a diagnostic costs nothing and reaches no host;
// only the status texts of the C interface are visible outside the library.
#pragma once

namespace ZELKVision {

struct LogChannel {
  static constexpr const char* Vision = "ZELKVision";
  static constexpr const char* SDK = "ZELKSDK";
};

// Accepts the text and any arguments and drops them.  Kept as a function (not
// an empty macro) so that the arguments are still type-checked.
template <typename... Args>
inline void logDiagnostic(const char* /*channel*/, const char* /*text*/, const Args&... /*args*/) noexcept {}

}  // namespace ZELKVision

#define ZELK_LOG_VISION(text, ...) ::ZELKVision::logDiagnostic(::ZELKVision::LogChannel::Vision, text, ##__VA_ARGS__)
#define ZELK_LOG_SDK(text, ...) ::ZELKVision::logDiagnostic(::ZELKVision::LogChannel::SDK, text, ##__VA_ARGS__)
#define ZELK_LOG(text, ...) ::ZELKVision::logDiagnostic(nullptr, text, ##__VA_ARGS__)
