// Containment search: times `/str/t/about/<part>` on a text of one letter repeated and a
// part of the same letter ending on another, which nearly matches at every place (the
// worst case of a plain search), at a size and at twice that size. A search that is linear
// in the text and the part shows a ratio near 2; one that takes their product, near 4.
//
//   build/bench/core/vok_search_bench [TEXT_MIB [PART_KIB]]     (defaults 8 and 32)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vok.h"

namespace {

// The text is made by doubling inside the program; the part is written in the program.
std::string program(std::size_t text_mib, std::size_t part_kib) {
    std::size_t doublings = 0;
    while ((std::size_t{16} << doublings) < (text_mib << 20)) {
        ++doublings;
    }
    const std::string part = std::string((part_kib << 10) - 1, 'a') + "b";
    return "/being/\nt = \"aaaaaaaaaaaaaaaa\"\nfor(" + std::to_string(doublings) + "):\n    t = t and t\n" +
           "found = /str/t/about/" + part + "\nprint(found)\n";
}

// The best of three runs, in milliseconds, less the same program without its search.
double search_ms(std::size_t text_mib, std::size_t part_kib) {
    const std::string with_search = program(text_mib, part_kib);
    const std::string without = with_search.substr(0, with_search.find("found ="));
    auto best_of = [](const std::string& source) {
        double best = 1e300;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            vok::RunResult r = vok::run_vok(source);
            const auto end = std::chrono::steady_clock::now();
            if (!r.errors.empty()) {
                std::fprintf(stderr, "run failed: %s\n", r.errors.front().message.c_str());
                std::exit(1);
            }
            best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
        }
        return best;
    };
    return std::max(0.0, best_of(with_search) - best_of(without));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t text_mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
    const std::size_t part_kib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 32;
    std::printf("%-26s %14s %14s %7s\n", "workload", "ms at size", "ms at 2x", "ratio");
    const double once = search_ms(text_mib, part_kib);
    const double twice = search_ms(2 * text_mib, 2 * part_kib);
    std::printf("%3zu MiB text, %3zu KiB part %14.1f %14.1f %7.2f\n", text_mib, part_kib, once, twice,
                once > 0 ? twice / once : 0.0);
    return 0;
}
