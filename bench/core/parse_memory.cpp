// Generates a program of about 10 MB, parses it, and prints how much memory the parse
// took at its peak per byte of source: the growth of the peak resident size over the
// size before the parse, divided by the length of the program.
//
//   build/bench/core/vok_parse_memory [joined|mixed] [MEGABYTES]
//
// joined: `print(a and b)` on every line, the shape with the most nodes per byte;
// mixed:  assignments, prints, joined prints, blocks with bodies and string commands.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "vok.h"

namespace {

// The peak resident size of this process so far, in bytes.
long peak_rss() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

std::string mixed_line(long i) {
    const std::string n = std::to_string(i);
    switch (i % 8) {
        case 0: return "a" + n + " = " + n;
        case 1: return "print(\"line " + n + "\") c=32";
        case 2: return "if a" + n + " = 1:\n    print(a" + n + " and \" is \" and b)";
        case 3: return "for(3):\n    a = a + 1";
        case 4: return "w" + n + " = \"word " + n + "\"";
        case 5: return "/str/w/b/";
        case 6: return "print(str w" + n + ")";
        default: return "b" + n + " = a - 2  ^a comment^";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string shape = argc > 1 ? argv[1] : "joined";
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 10;
    const size_t target = static_cast<size_t>(megabytes) * 1000 * 1000;

    std::string source = "/being/\na = 1\nb = 2\nw = \"x\"\n";
    source.reserve(target + 100);
    for (long i = 0; source.size() < target; ++i) {
        source += shape == "mixed" ? mixed_line(i) : "print(a and b)";
        source += '\n';
    }

    const long before = peak_rss();
    vok::ParseResult parsed = vok::parse(source);
    const long after = peak_rss();
    const double per_byte = static_cast<double>(after - before) / static_cast<double>(source.size());
    std::printf("%s: %zu bytes of source, %zu statements, %zu diagnostics, peak grew by %ld bytes: %.1f bytes per byte\n",
                shape.c_str(), source.size(), parsed.tree.size(), parsed.errors.size(), after - before, per_byte);
    return 0;
}
