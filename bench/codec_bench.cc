/*
 * Times encoding and decoding of one media state message separately, both on the same map, which
 * is built before either loop starts.
 */
#include <benchmark/benchmark.h>

#include "engine/standard_codec.h"

namespace {

using corvanta::engine::EncodableMap;
using corvanta::engine::EncodableValue;
using corvanta::engine::StandardMessageCodec;

// One "updateState" as the media bridge sends it on every change of the player.
EncodableValue updateState() {
  // The braces make both times 64-bit values; as bare literals they would be plain int, since both
  // fit in 32 bits.
  return EncodableMap{{"title", "Track title"},     {"mediaId", "0f6c3c8e-6b7a-4f0e-9d8a-1c2b3d4e5f60"},
                      {"artist", "Artist"},         {"album", "Album"},
                      {"hasMedia", true},           {"playing", true},
                      {"positionMicros", int64_t{123456789}}, {"durationMicros", int64_t{240000000}},
                      {"volume", 0.8},              {"canGoNext", true}};
}

void BM_EncodeUpdateState(benchmark::State& state) {
  auto v = updateState();
  for (auto _ : state) benchmark::DoNotOptimize(StandardMessageCodec::encode(v));
}
BENCHMARK(BM_EncodeUpdateState);

void BM_DecodeUpdateState(benchmark::State& state) {
  // Encoded once ahead of the loop, so only decoding is timed, on bytes the codec itself produced.
  auto bytes = StandardMessageCodec::encode(updateState());
  for (auto _ : state) benchmark::DoNotOptimize(StandardMessageCodec::decode(bytes));
}
BENCHMARK(BM_DecodeUpdateState);

}  // namespace
