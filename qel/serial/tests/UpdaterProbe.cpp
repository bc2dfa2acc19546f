// A stand-in script host for the updater's concurrency tests: records in "probe.log" (current folder) when
// its run for the /qel file starts and ends, with a pause between, and exits 0 without a marker.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr auto kRunPause = std::chrono::milliseconds(30);

void Record(char mark, const std::string& file) {
    // One write per line: concurrent probes append whole lines.
    const std::string line = mark + file + "\n";
    std::ofstream log("probe.log", std::ios::binary | std::ios::app);
    log.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("/qel:", 0) == 0) file = argument.substr(5);
    }
    Record('+', file);
    std::this_thread::sleep_for(kRunPause);
    Record('-', file);
    return 0;
}
