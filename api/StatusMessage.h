// The one channel to the host: the registered status-message callback.
#pragma once

#include <string>

#include "ZELKAPI-Trainer.h"

namespace ZELKSDK {

// Stores the host's callback; null is ignored by the export, not here.
void setStatusMessageCallback(StatusMessageCallback callback) noexcept;

// Calls the registered callback once with the whole text; drops the text when
// no callback is registered.  Never lets an exception out.
void sendStatusMessage(const std::string& text) noexcept;
void sendStatusMessage(const char* text) noexcept;

}  // namespace ZELKSDK
