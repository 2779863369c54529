#pragma once
// A temporary folder that becomes the working directory, for tests that write real Python
// library modules under its lib/ folder. The registry is process-wide, so every test uses
// library names of its own (fresh).

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "helpers.h"

namespace vok::test {

namespace fs = std::filesystem;

// The interpreter whose library the core embeds: compiled files must come from it.
constexpr const char* SYSTEM_PYTHON = "/usr/bin/python3";

inline std::string missing_library(const std::string& name) {
    return compose(ERR_LIB, "import " + name + "（找不到语法库 \"" + name + "\"，请检查 lib/ 目录下是否有 " + name + ".py）");
}

class UserLib : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "vok_userlib_XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A library name no other test (or repetition) has used in this process.
    static std::string fresh(const std::string& stem) {
        static std::atomic<int> counter{0};
        return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    }

    void write(const fs::path& relative, const std::string& text) const {
        const fs::path path = dir_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void write_lib(const std::string& name, const std::string& code) const { write("lib/" + name + ".py", code); }

    void python(const std::string& script) const {
        write("make.py", script);
        const std::string command = std::string(SYSTEM_PYTHON) + " '" + (dir_ / "make.py").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << script;
    }
    // Compiles a source file written under src/ to the given place.
    void compile(const std::string& source, const std::string& code, const std::string& compiled) {
        write("src/" + source, code);
        fs::create_directories((dir_ / compiled).parent_path());
        python("import py_compile\npy_compile.compile('src/" + source + "', cfile='" + compiled + "', doraise=True)\n");
    }
    // An archive of files already written under the temporary folder: member -> file.
    void zip(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& members) {
        std::string script = "import zipfile, os\nos.makedirs(os.path.dirname('" + archive + "') or '.', exist_ok=True)\n"
                             "with zipfile.ZipFile('" + archive + "', 'w') as z:\n";
        for (const auto& [member, file] : members) {
            script += "    z.write('" + file + "', '" + member + "')\n";
        }
        python(script);
    }

    size_t lines_in(const std::string& relative) const {
        std::ifstream in(dir_ / relative);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            ++n;
        }
        return n;
    }

    fs::path dir_;
    fs::path old_cwd_;
};

}  // namespace vok::test
