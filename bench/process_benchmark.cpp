// Measures oggplay against the floor of its design as a program: the wall time and the
// peak resident memory of whole processes (start, set-up, decode, upload, release), with
// playback cut short by a preloaded library, in rounds that alternate which goes first.
// Prints the start-up of the player with nothing to load, a table of medians, and
// writes the figures for the plot.
#include "bench_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Measure {
    double seconds;
    double mib;
};

Measure run(const std::string &program, const std::string &file, const std::string &preload,
            const std::string &conf) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("LD_PRELOAD", preload.c_str(), 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status;
    rusage usage;
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", program.c_str(), file.c_str());
        std::exit(1);
    }
    return {wall.count(), static_cast<double>(usage.ru_maxrss) / 1024};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 6) {
        std::fprintf(stderr, "Syntax: %s OGGPLAY FLOOR PRELOAD FOLDER RESULTS.tsv\n", argv[0]);
        return 2;
    }
    const std::string oggplay = argv[1], floorPlayer = argv[2], preload = argv[3];
    const std::string folder = argv[4];
    const std::string conf = folder + "/alsoft-null.conf";
    std::ofstream(conf) << "[general]\ndrivers = null\n";
    std::ofstream results(argv[5]);

    // What the player costs with nothing to load: the libraries, the device, the context.
    const std::string empty = emptyBenchFile(folder);
    std::vector<double> emptyMemory;
    for (int round = 0; round < 9; ++round)
        emptyMemory.push_back(run(oggplay, empty, preload, conf).mib);
    const double startUp = median(emptyMemory);
    std::printf("The empty player's start-up (a stream with no audio): %.1f MiB\n\n", startUp);

    std::printf("| sound | length | PCM | oggplay | floor | time ratio | oggplay peak | "
                "floor peak | memory ratio | oggplay beyond start-up / PCM |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    const char *kind = "";
    for (const BenchSound &sound : benchSounds()) {
        const std::string file = benchFile(folder, sound);
        const double pcm = pcmMiB(sound);
        const int rounds = pcm < 50 ? 21 : pcm < 200 ? 15 : 9;
        run(oggplay, file, preload, conf); // warms the page cache
        std::vector<double> ourTime, floorTime, timeRatio, ourMemory, floorMemory, memoryRatio;
        for (int round = 0; round < rounds; ++round) {
            Measure ours, theirs;
            if (round % 2) {
                theirs = run(floorPlayer, file, preload, conf);
                ours = run(oggplay, file, preload, conf);
            } else {
                ours = run(oggplay, file, preload, conf);
                theirs = run(floorPlayer, file, preload, conf);
            }
            ourTime.push_back(ours.seconds);
            floorTime.push_back(theirs.seconds);
            timeRatio.push_back(ours.seconds / theirs.seconds);
            ourMemory.push_back(ours.mib);
            floorMemory.push_back(theirs.mib);
            memoryRatio.push_back(ours.mib / theirs.mib);
        }
        std::printf("| %s %.1f kHz | %d min | %.0f MiB | %.3f s | %.3f s | %.3f | %.0f MiB | "
                    "%.0f MiB | %.3f | %.3f |\n",
                    sound.kind, static_cast<double>(sound.rate) / 1000, sound.minutes, pcm,
                    median(ourTime), median(floorTime), median(timeRatio), median(ourMemory),
                    median(floorMemory), median(memoryRatio), (median(ourMemory) - startUp) / pcm);
        std::fflush(stdout);
        // One block of figures for each kind of sound, as gnuplot's index counts them.
        if (std::string_view(kind) != sound.kind)
            results
                << (*kind ? "\n\n" : "") << "# " << sound.kind
                << "\n# "
                   "minutes\tPCM_MiB\toggplay_s\tfloor_s\toggplay_MiB\tfloor_MiB\tstart-up_MiB\n";
        kind = sound.kind;
        results << sound.minutes << '\t' << pcm << '\t' << median(ourTime) << '\t'
                << median(floorTime) << '\t' << median(ourMemory) << '\t' << median(floorMemory)
                << '\t' << startUp << '\n';
    }
    return 0;
}
