#pragma once
// What a statement returns: nothing, or the error that ends its run.

#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "model.h"

namespace vok {

// What a statement returns when it fails: a bare message, or one already tied to a line.
struct Error {
    std::optional<int> line;
    std::string message;
};
using Outcome = std::optional<Error>;

inline Outcome fail(ErrorCode code, std::string_view detail) { return Error{std::nullopt, compose(code, detail)}; }
inline Outcome fail_bare(std::string message) { return Error{std::nullopt, std::move(message)}; }

}  // namespace vok
