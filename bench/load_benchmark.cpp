// Times loadOggFile against the floor of its design (a bare ov_read loop into a block
// sized from ov_pcm_total, reordering surround frames in place) on files that it
// encodes itself, and reports the PCM decoded per second and the ratio of the two for
// each sound.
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

void loader(benchmark::State &state, const std::string &path) {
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

void floor(benchmark::State &state, const std::string &path) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const FloorSound sound = floorDecode(path.c_str());
        bytes = sound.size;
        std::free(sound.block);
    }
    reportPcm(state, bytes);
}

std::string nameOf(const BenchSound &sound) {
    return std::string(sound.kind) + "/" + std::to_string(sound.minutes) + "min";
}

// Prints as the console does, and keeps the median time of each benchmark and sound to
// compare the pairs at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Repeated and interleaved, so that a slow spell of the machine falls on both alike.
    using Load = void (*)(benchmark::State &, const std::string &);
    for (const BenchSound &sound : benchSounds()) {
        const std::string path = benchFile(BENCH_DATA, sound);
        for (const auto &[name, load] :
             {std::pair<std::string, Load>{"loader/", loader}, {"floor/", floor}})
            benchmark::RegisterBenchmark((name + nameOf(sound)).c_str(), load, path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(7);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const BenchSound &sound : benchSounds()) {
        const double loaderTime = reporter.medians["loader/" + nameOf(sound)];
        const double floorTime = reporter.medians["floor/" + nameOf(sound)];
        if (loaderTime > 0 && floorTime > 0)
            std::printf("loadOggFile / floor, %s %d min, medians: %.3f\n", sound.kind,
                        sound.minutes, loaderTime / floorTime);
    }
    benchmark::Shutdown();
    return 0;
}
