#pragma once

#include <chrono>
#include <functional>

namespace corvanta::test {

// Spins the default main context until `done` holds or `timeout` of real time passes.
// Returns whether `done` held. The deadline guards against hangs; tests never wait on it.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs every source that is ready now, without blocking.
void drainMainLoop();

}  // namespace corvanta::test
