#pragma once

#include "dialogs.h"
#include "protocol.h"

namespace zyrk::app {

// Saves through the save dialog: true when written, false when cancelled.
inline void saveFile(services::Dialogs* dialogs, const protocol::SaveFileRequest& request, protocol::Done<bool> done) {
  dialogs->SaveFile(protocol::write(request), [done](const std::expected<core::Json, core::Error>& saved) {
    if (!saved.has_value()) return done(std::unexpected(saved.error()));
    const core::Json& answer = saved.value();
    done(answer.is_boolean() && answer.get<bool>());
  });
}

}  // namespace zyrk::app
