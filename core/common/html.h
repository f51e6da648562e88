#pragma once

#include <string>
#include <string_view>

namespace zyrk::core {

// Text with the characters HTML gives a meaning escaped.
std::string escapeHtml(std::string_view text);

}  // namespace zyrk::core
