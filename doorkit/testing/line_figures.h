// Figures of what goes on a caller's line, for the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace doorkit::testing {

/// Line seconds of `bytes` at `bps` (8N1: ten bits a byte).
inline double LineSeconds(std::size_t bytes, double bps) { return static_cast<double>(bytes) * 10.0 / bps; }

/// Counters `<prefix>bytes`, `<prefix>s@2400` and `<prefix>s@9600`.
inline void LineCounters(benchmark::State& state, const std::string& prefix, std::size_t bytes) {
  state.counters[prefix + "bytes"] = static_cast<double>(bytes);
  state.counters[prefix + "s@2400"] = LineSeconds(bytes, 2400);
  state.counters[prefix + "s@9600"] = LineSeconds(bytes, 9600);
}

}  // namespace doorkit::testing
