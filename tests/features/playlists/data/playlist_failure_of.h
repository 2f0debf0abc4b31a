#pragma once

// The PlaylistException a call failed with; a test failure when it succeeded or failed otherwise.

#include <gtest/gtest.h>

#include <exception>

#include "core/async/task.h"
#include "features/playlists/domain/playlist_exception.h"

namespace corvanta::playlists::testing_support {

template <typename T>
PlaylistException playlistFailureOf(const async::Outcome<T>& outcome) {
  try {
    if (outcome.error) std::rethrow_exception(outcome.error);
    ADD_FAILURE() << "the call succeeded";
  } catch (const PlaylistException& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not a PlaylistException: " << e.what();
  }
  return PlaylistException("none", PlaylistFailure::unexpected);
}

}  // namespace corvanta::playlists::testing_support
