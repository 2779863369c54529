// Parses one program file again and again and prints the time of one parse in
// milliseconds (the minimum and the median over the repetitions): the work the editor
// redoes after typing stops, without the start of a process around it.
//
//   build/bench/core/vok_parse_bench FILE [REPETITIONS]
//
// With --shapes it parses generated programs of shapes that once cost the square of their
// size instead, each at a size and at twice that size, and prints both times (the best of
// a few rounds) and their ratio: near 2 is linear work, near 4 the square of the size.
//
//   build/bench/core/vok_parse_bench --shapes [LINES [ITEMS]]     (defaults 20000 80000)
//
// LINES sizes the shapes of many lines, ITEMS the shapes of one line with many parts.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "vok.h"

namespace {

std::string lines_of(const std::string& line, size_t n) {
    std::string out;
    out.reserve((line.size() + 1) * n);
    for (size_t i = 0; i < n; ++i) {
        out += line;
        out += '\n';
    }
    return out;
}

struct Shape {
    const char* name;
    bool one_line;                            // sized by ITEMS rather than LINES
    std::function<std::string(size_t)> text;  // the whole program for a size
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"N lines, N /e/ to a missing object", false,
         [](size_t n) { return "/being/\n" + lines_of("a = 1", n) + lines_of("/e/zz/e/", n); }},
        {"N lines, one object, N /e/ to it", false,
         [](size_t n) {
             return "/being/\n" + lines_of("a = 1", n) + "/bot/b/txt/\"t\"/x=0/y=0\n" +
                    lines_of("/e/b/e/#print(\"x\")", n);
         }},
        {"N lines, N else: without if", false,
         [](size_t n) { return "/being/\n" + lines_of("else:\n    a = 1", n / 2); }},
        {"one /def/ with N /v/ parameters", true,
         [](size_t n) {
             std::string line = "/def/(f)";
             for (size_t i = 0; i < n; ++i) {
                 line += "/v/p" + std::to_string(i);
             }
             return "/being/\n" + line + "#print(\"x\")\n";
         }},
        {"one call with N arguments", true,
         [](size_t n) {
             std::string line = "def f ";
             for (size_t i = 0; i < n; ++i) {
                 line += "/a" + std::to_string(i) + "=1";
             }
             return "/being/\n" + line + "\n";
         }},
    };
    return all;
}

double parse_ms(const std::string& source) {
    const auto start = std::chrono::steady_clock::now();
    vok::ParseResult parsed = vok::parse(source);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double best_ms(const std::string& source, int rounds) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        best = std::min(best, parse_ms(source));
    }
    return best;
}

int run_shapes(size_t lines, size_t items) {
    std::printf("%-38s %8s %12s %12s %7s\n", "shape", "size", "ms at size", "ms at 2x", "ratio");
    for (const Shape& shape : shapes()) {
        const size_t n = shape.one_line ? items : lines;
        const double once = best_ms(shape.text(n), 5);
        const double twice = best_ms(shape.text(2 * n), 5);
        std::printf("%-38s %8zu %12.1f %12.1f %7.2f\n", shape.name, n, once, twice, twice / once);
        std::fflush(stdout);
    }
    return 0;
}

int run_file(const char* path, int repetitions) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();

    std::vector<double> ms;
    size_t statements = 0;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        vok::ParseResult parsed = vok::parse(source);
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        statements = parsed.tree.size() + parsed.errors.size();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.2f %.2f %zu\n", ms.front(), ms[ms.size() / 2], statements);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vok_parse_bench FILE [REPETITIONS] | --shapes [LINES [ITEMS]]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--shapes") == 0) {
        const size_t lines = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
        const size_t items = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 80000;
        return run_shapes(lines, items);
    }
    return run_file(argv[1], argc > 2 ? std::atoi(argv[2]) : 20);
}
