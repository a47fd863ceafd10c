// Times loadOggFile against the floor of its design (a bare ov_read loop into a block
// sized from ov_pcm_total) on files of 1 and 10 minutes that it encodes itself, and
// reports the PCM decoded per second and the ratio of the two for each length.
#include "bench_files.h"
#include "floor_decode.h"
#include "ogg_loader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>

namespace {

void reportPcm(benchmark::State &state, std::size_t bytes) {
    state.counters["PCM_MiB/s"] = benchmark::Counter(
        static_cast<double>(bytes) * static_cast<double>(state.iterations()) / (1 << 20),
        benchmark::Counter::kIsRate);
}

void loader(benchmark::State &state) {
    const std::string path = benchFile(BENCH_DATA, static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        ByteArray bufferData;
        ALenum format;
        ALsizei freq;
        loadOggFile(path.c_str(), bufferData, format, freq,
                    {static_cast<std::size_t>(std::numeric_limits<ALsizei>::max()), true});
        bytes = bufferData.size;
        releaseBytes(bufferData);
    }
    reportPcm(state, bytes);
}

void floor(benchmark::State &state) {
    const std::string path = benchFile(BENCH_DATA, static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const FloorSound sound = floorDecode(path.c_str());
        bytes = sound.size;
        std::free(sound.block);
    }
    reportPcm(state, bytes);
}

// Repeated and interleaved, so that a slow spell of the machine falls on both alike.
BENCHMARK(loader)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);
BENCHMARK(floor)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7);

// Prints as the console does, and keeps the median time of each benchmark and length to
// compare the pairs at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string minutes : {"1", "10"}) {
        const double loaderTime = reporter.medians["loader/" + minutes];
        const double floorTime = reporter.medians["floor/" + minutes];
        if (loaderTime > 0 && floorTime > 0)
            std::printf("loadOggFile / floor at %s min, medians: %.3f\n", minutes.c_str(),
                        loaderTime / floorTime);
    }
    benchmark::Shutdown();
    return 0;
}
