#pragma once

#include <QString>

#include "bridge_methods.h"
#include "draft_session.h"
#include "limited/draft_flow.h"

namespace zyrk::host {

// The limited flow: draft, sealed, replays and limited files.
void registerDraftMethods(Bridge& bridge, const BridgeServices& services, app::DraftSession* session);

// The stored "draft_options" group.
core::Json draftOptions(const app::StoreCache* stores);
// What a flow step answers: the title and what the page does besides showing the group.
core::Json answerOf(const core::Json& options, const core::draft::Effects& effects, const app::DraftSession& session);
// The flow's dependencies over the loaded cards (the caller keeps the library alive).
core::draft::Deps draftDeps(app::DraftSession* session, const std::shared_ptr<const app::CardLibrary>& loaded);
// Today as the deck titles write it: "15-12-2026".
std::string today();

// A limited file opened or dropped: its parsed content for the "start-draft" event, or nothing
// (the parse error logged).
std::optional<core::Json> readLimitedFile(const QByteArray& bytes);

// The ".vlkl" route: once the page has switched to the limited screen, the file's boosters
// reach it 50 ms later as "start-draft". False when the file does not parse.
bool deliverLimitedFile(Bridge& bridge, const QByteArray& bytes);

}  // namespace zyrk::host
