// fuzz_seeds: writes the fuzz targets' seed corpus and checks the checked-in one.
//
//   fuzz_seeds write <dir>   writes every seed to <dir>/<target>/<name> (each
//                            checked first); files of other names are left alone
//   fuzz_seeds check <dir>   every file in <dir>/<target>/ passes its target's
//                            check, and every seed the writers make now is
//                            there with the same bytes
//
// The seeds are made again with `fuzz_seeds write fuzz/corpus` (from the
// source tree) after a change to a schema or to one of the writers.

#include "seeds.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fuzz_seeds::Target;

std::vector<Target> targets() {
    std::vector<Target> all;
    all.push_back(fuzz_seeds::game_message_seeds());
    all.push_back(fuzz_seeds::ice_description_seeds());
    all.push_back(fuzz_seeds::room_service_seeds());
    all.push_back(fuzz_seeds::sync_message_seeds());
    return all;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int write(const fs::path& corpus) {
    int failures = 0;
    for (const Target& target : targets()) {
        const fs::path folder = corpus / target.name;
        fs::create_directories(folder);
        for (const auto& seed : target.seeds) {
            const std::string error = target.check(seed.name, seed.bytes);
            if (!error.empty()) {
                std::fprintf(stderr, "%s/%s: %s; not written\n", target.name.c_str(), seed.name.c_str(), error.c_str());
                ++failures;
                continue;
            }
            std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
            out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "%s/%s: cannot write\n", target.name.c_str(), seed.name.c_str());
                ++failures;
            }
        }
        std::printf("%s: %zu seeds\n", target.name.c_str(), target.seeds.size());
    }
    return failures == 0 ? 0 : 1;
}

int check(const fs::path& corpus) {
    int failures = 0;
    size_t files = 0;
    const auto fail = [&failures](const std::string& target, const std::string& name, const std::string& why) {
        std::fprintf(stderr, "%s/%s: %s\n", target.c_str(), name.c_str(), why.c_str());
        ++failures;
    };
    for (const Target& target : targets()) {
        const fs::path folder = corpus / target.name;
        if (fs::is_directory(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (!entry.is_regular_file()) {
                    continue;
                }
                ++files;
                const std::string name = entry.path().filename().string();
                const std::string error = target.check(name, read_file(entry.path()));
                if (!error.empty()) {
                    fail(target.name, name, error);
                }
            }
        }
        for (const auto& seed : target.seeds) {
            const fs::path path = folder / seed.name;
            if (!fs::is_regular_file(path)) {
                fail(target.name, seed.name, "missing");
            } else if (read_file(path) != seed.bytes) {
                fail(target.name, seed.name, "differs from what the writers make now");
            }
        }
    }
    if (failures != 0) {
        std::fprintf(stderr,
                     "%d problems in %s: `fuzz_seeds write %s` writes the seeds again (a file the writers no longer "
                     "make is removed by hand)\n",
                     failures, corpus.string().c_str(), corpus.string().c_str());
        return 1;
    }
    std::printf("%zu seed files in %s pass\n", files, corpus.string().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    spdlog::set_level(spdlog::level::off);
    const std::string command = argc == 3 ? argv[1] : "";
    if (command == "write") {
        return write(argv[2]);
    }
    if (command == "check") {
        return check(argv[2]);
    }
    std::fprintf(stderr, "usage: fuzz_seeds write|check <corpus dir>\n");
    return 2;
}
