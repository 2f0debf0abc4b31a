#pragma once

// How per-user data learns who is signed in. The sign-in feature owns the one answer
// (authentication::signedInUserIdResolverProvider); code in core takes it as this plain function,
// handed in by whoever builds it.

#include <functional>
#include <optional>
#include <string>

#include "core/async/task.h"

namespace corvanta::storage {

// Gives the id of the signed-in user, or nothing when nobody is; may fail. An empty resolver means
// nobody is signed in.
using UserIdResolver = std::function<async::Task<std::optional<std::string>>()>;

}  // namespace corvanta::storage
