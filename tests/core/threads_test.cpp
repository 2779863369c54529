// The library registry is the one piece of process-wide state: the editor parses on its
// window thread while a run parses and executes on a worker. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <thread>

#include "helpers.h"
#include "libraries.h"

namespace vok {
namespace {

TEST(RegistryThreads, RegisterLookUpAndParseAtOnce) {
    const std::string source = test::program("import xym\nimport vok-if\nn=1\nif n>0:\n    print(\"x\")\n/xym/a/x+1");
    auto hammer = [&source](int id) {
        for (int i = 0; i < 300; ++i) {
            const std::string name = "threadlib" + std::to_string(id) + "_" + std::to_string(i % 7);
            register_lib(name, [](const std::string&, int, bool) { return LibParse{}; });
            EXPECT_NE(get_lib(name), nullptr);
            EXPECT_NE(get_lib("XYM"), nullptr);
            EXPECT_TRUE(load_lib("xym"));
            ParseResult r = parse(source);
            EXPECT_TRUE(r.errors.size() <= 1);
            RunResult run = run_vok(test::program("print(\"t\")"));
            EXPECT_EQ(run.output.size(), 1u);
        }
    };
    std::thread a(hammer, 1);
    std::thread b(hammer, 2);
    a.join();
    b.join();
}

}  // namespace
}  // namespace vok
