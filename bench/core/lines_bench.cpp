// Long lines: parses lines with a long run of blanks and popups with long lists of
// fragments and tags, each at a size and at twice that size, and prints the time of each
// and the ratio of the two. Work that grows linearly with the line shows a ratio near 2;
// a ratio near 4 means the work grows with the square of the line.
//
//   build/bench/core/vok_lines_bench [BLANKS [FRAGMENTS]]     (defaults 200000 100000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "vok.h"

namespace {

using Build = std::function<std::string(size_t)>;

struct Workload {
    const char* name;
    Build program;  // the whole program for a size
    bool run;       // run it (fills in the popup's texts), or only parse it
};

std::string blanks(size_t n) { return std::string(n, ' '); }

std::string popup(size_t n, const char* item) {
    std::string body;
    body.reserve(n * 24);
    for (size_t i = 0; i < n; ++i) {
        body.append(item);
    }
    return "/being/\nimport pop\na = 1\n{pop}<ti>t<ti>" + body + "{pop}\n";
}

const std::vector<Workload>& workloads() {
    static const std::vector<Workload> all = {
        {"if a <blanks>= 1:", [](size_t n) { return "/being/\na = 1\nif a" + blanks(n) + "= 1:\n    print(\"x\")\n"; },
         false},
        {"print(\"a\" <blanks>and b)",
         [](size_t n) { return "/being/\nb = 1\nprint(\"a\"" + blanks(n) + "and b)\n"; }, false},
        {"if a <blanks>!= 1:", [](size_t n) { return "/being/\na = 1\nif a" + blanks(n) + "!= 1:\n    print(\"x\")\n"; },
         false},
        {"a = b <blanks>+ 1", [](size_t n) { return "/being/\nb = 1\na = b" + blanks(n) + "+ 1\n"; }, false},
        {"a = <blanks>5", [](size_t n) { return "/being/\na =" + blanks(n) + "5\n"; }, false},
        {"x <blanks>y (unrecognised)", [](size_t n) { return "/being/\nx" + blanks(n) + "y\n"; }, false},
        {"str(a <blanks>) in a popup",
         [](size_t n) { return "/being/\nimport pop\na = 1\n{pop}<txt>str(a" + blanks(n) + ")<txt>{pop}\n"; }, true},
        {"popup str(a) fragments", [](size_t n) { return popup(n / 2, "<txt>str(a) str(a + 1)<txt>"); }, true},
        {"popup <txt> tags", [](size_t n) { return popup(n, "<txt>line<txt>"); }, false},
        {"popup one text, str a", [](size_t n) {
             std::string text;
             for (size_t i = 0; i < n; ++i) {
                 text.append("str a ");
             }
             return "/being/\nimport pop\na = 1\n{pop}<txt>" + text + "<txt>{pop}\n";
         },
         true},
        {"popup one text, str(a with no )", [](size_t n) {
             std::string text;
             for (size_t i = 0; i < n; ++i) {
                 text.append("str(a ");
             }
             return "/being/\nimport pop\na = 1\n{pop}<txt>" + text + "<txt>{pop}\n";
         },
         true},
    };
    return all;
}

// The best of a few rounds, in milliseconds.
double time_ms(const std::string& source, bool run) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (run) {
            vok::run_vok(source);
        } else {
            vok::parse(source);
        }
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t blank_size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const size_t fragment_size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
    std::printf("%-30s %10s %12s %12s %7s\n", "workload", "size", "ms at size", "ms at 2x", "ratio");
    for (const auto& w : workloads()) {
        const bool popup = std::string(w.name).starts_with("popup");
        const size_t n = popup ? fragment_size : blank_size;
        const double once = time_ms(w.program(n), w.run);
        const double twice = time_ms(w.program(2 * n), w.run);
        std::printf("%-30s %10zu %12.1f %12.1f %7.2f\n", w.name, n, once, twice, twice / once);
        std::fflush(stdout);
    }
    return 0;
}
