/*
 * Checks that only a known missing link gets the message about the internet connection; an unknown
 * link state, nullopt, reads the same as a working link and points at the service.
 */
#include "core/network/unreachable_message.h"

#include <gtest/gtest.h>

#include "l10n/app_localizations_lookup.h"

namespace corvanta::network {
namespace {

TEST(UnreachableMessage, BlamesTheLinkOnlyWhenThereIsNone) {
  auto en = l10n::lookupAppLocalizations("en");
  EXPECT_EQ(unreachableMessage(*en, false), "Couldn't get online. Check your internet connection.");
  EXPECT_EQ(unreachableMessage(*en, true), "Couldn\u2019t reach Corvanta. Your connection is up, so try again in a moment.");
  EXPECT_EQ(unreachableMessage(*en, std::nullopt), unreachableMessage(*en, true));
}

}  // namespace
}  // namespace corvanta::network
