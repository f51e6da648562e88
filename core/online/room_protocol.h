#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/js_json.h"

// What host and guests agree on: the relay room id, the message version and the reject texts.
namespace zyrk::core::online {

constexpr int kProtocolVersion = 2;

// Trimmed, lower-cased, "ё" as "е", every run of white space, "_", "-" and "—" as one "-".
std::string normaliseRoomKey(std::string_view key);
// SHA-256 of UTF-8 text as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);
// "dzyrk-draft-" and the first 24 hex digits of the digest of the normalised key.
std::string relayRoomId(std::string_view key);

// The words a room key is made of: every card name that is a single word of letters, lower-case,
// "ё" as "е", each once in card order; "drakvel" added when there are fewer than 100.
std::vector<std::string> roomKeyWords(const std::vector<std::string>& cardNames);
// Three words picked by three random numbers, joined by "-".
std::string generateRoomKey(const std::vector<std::string>& words, const std::array<std::uint32_t, 3>& numbers);

// A relay frame: a JSON object with a string "t"; nothing for anything else.
std::optional<Json> parseFrame(std::string_view text);
// An application message of this version: an object with "v" 2 and a string "t".
bool isValidMessage(const Json& message);
// The text a guest shows for a reject.
std::string rejectText(std::string_view reason, std::optional<double> hostVersion = std::nullopt);

}  // namespace zyrk::core::online
