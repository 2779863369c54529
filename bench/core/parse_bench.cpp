// Parses one program file again and again and prints the time of one parse in
// milliseconds (the minimum and the median over the repetitions): the work the editor
// redoes after typing stops, without the start of a process around it.
//
//   build/bench/core/vok_parse_bench FILE [REPETITIONS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "vok.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vok_parse_bench FILE [REPETITIONS]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 20;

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
