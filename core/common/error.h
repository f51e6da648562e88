#pragma once

#include <expected>
#include <string>

namespace zyrk::core {

// A failure with the message the user (or the log) sees.
struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace zyrk::core
