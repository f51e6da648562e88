#pragma once

#include <QString>

#include "bridge_methods.h"
#include "draft_session.h"

namespace zyrk::host {

// The limited flow: draft, sealed, replays and limited files.
void registerDraftMethods(Bridge& bridge, const BridgeServices& services, app::DraftSession* session);

// A limited file opened or dropped: its parsed content for the "start-draft" event, or nothing
// (the parse error logged).
std::optional<core::Json> readLimitedFile(const QByteArray& bytes);

// The ".vlkl" route: once the page has switched to the limited screen, the file's boosters
// reach it 50 ms later as "start-draft". False when the file does not parse.
bool deliverLimitedFile(Bridge& bridge, const QByteArray& bytes);

}  // namespace zyrk::host
