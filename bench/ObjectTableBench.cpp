#include <benchmark/benchmark.h>

#include "platform/core/Object.h"
#include "platform/core/Ref.h"

namespace {

struct Probe : boxpack::Object {};

// Resolving a weak handle is on every hot path (tweens, routines, references between parts).
void BM_RefResolve(benchmark::State& state) {
    Probe probe;
    boxpack::Ref<Probe> ref(&probe);
    for (auto _ : state) benchmark::DoNotOptimize(ref.Get());
}
BENCHMARK(BM_RefResolve);

}  // namespace
