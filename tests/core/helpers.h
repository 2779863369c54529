#pragma once
// Shared helpers for the core tests: whole programs in, printed lines and diagnostics out.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "vok.h"

namespace vok {

// Readable failure output for the records tests compare.
inline void PrintTo(const Diag& d, std::ostream* os) { *os << "{" << d.line << ", \"" << d.message << "\"}"; }
inline void PrintTo(const OutputRecord& r, std::ostream* os) {
    *os << "{\"" << r.text << "\", " << (r.color ? std::to_string(*r.color) : "-") << "}";
}

}  // namespace vok

namespace vok::test {

// A program: the entry line followed by the given lines.
inline std::string program(const std::string& body) { return "/being/\n" + body; }

inline std::vector<std::string> texts(const OutputList& output) {
    std::vector<std::string> out;
    for (const auto& rec : output) {
        out.push_back(rec.text);
    }
    return out;
}

inline std::vector<Diag> diagnostics(const std::string& source) { return parse(source).errors; }

// A program body with the lines it prints and the errors it ends with.
struct RunCase {
    const char* body;
    std::vector<std::string> output;
    std::vector<Diag> errors = {};
};

inline void check_run(const RunCase& c) {
    RunResult r = run_vok(program(c.body));
    EXPECT_EQ(texts(r.output), c.output) << c.body;
    EXPECT_EQ(r.errors, c.errors) << c.body;
}

}  // namespace vok::test
