// Where `import <name>` finds a user library that is not registered yet, in this order:
//
//   1. lib/<name>.py, else lib/<name>.pyc, in the folder of the running executable and
//      then in the current working directory (each folder once). The first file found
//      decides: when it fails to load, the import fails and nothing else is tried.
//   2. The module lib.<name> through the interpreter's own module search path.
//   3. The mobile host's archives: app.zip in those folders and in their assets folder.
//      Inside an archive the compiled lib/<name>.pyc comes before lib/<name>.py; the
//      member is written to a temporary file, loaded from there and the file removed.
//      A failure with one archive passes on to the next.
//
// The core is linked into each executable, so the executable's folder is also where the
// core lives. A failed search is not remembered: the next parse that meets the import
// searches again, so a library file added while the program runs is found then.

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libraries/libraries.h"
#include "libraries/python_bridge.h"

namespace vok {
namespace {

namespace fs = std::filesystem;

fs::path normalised(const fs::path& p) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : canonical;
}

std::vector<fs::path> candidate_folders() {
    std::vector<fs::path> folders;
    auto add = [&folders](const fs::path& p) {
        if (p.empty()) {
            return;
        }
        fs::path folder = normalised(p);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(std::move(folder));
        }
    };
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        add(exe.parent_path());
    }
    fs::path cwd = fs::current_path(ec);
    if (!ec) {
        add(cwd);
    }
    return folders;
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The source file wins over the compiled one in a folder.
std::optional<fs::path> folder_search(const std::vector<fs::path>& folders, const std::string& name) {
    for (const auto& folder : folders) {
        const fs::path lib = folder / "lib";
        for (const char* suffix : {".py", ".pyc"}) {
            fs::path file = lib / (name + suffix);
            if (is_file(file)) {
                return file;
            }
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Archives.

std::vector<fs::path> candidate_archives(const std::vector<fs::path>& folders) {
    std::vector<fs::path> archives;
    for (const auto& folder : folders) {
        for (const fs::path& archive : {folder / "app.zip", folder / "assets" / "app.zip"}) {
            if (std::find(archives.begin(), archives.end(), archive) == archives.end()) {
                archives.push_back(archive);
            }
        }
    }
    return archives;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct Member {
    std::string suffix;  // ".pyc" or ".py"
    std::string bytes;
};

std::optional<std::string> read_member(zip_t* archive, zip_int64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(st.size), '\0');
    const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        return std::nullopt;
    }
    return bytes;
}

// The compiled member wins over the source in an archive.
std::optional<Member> find_member(const fs::path& path, const std::string& name) {
    int error = 0;
    Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        return std::nullopt;
    }
    for (const char* suffix : {".pyc", ".py"}) {
        const std::string member = "lib/" + name + suffix;
        const zip_int64_t index = zip_name_locate(archive.get(), member.c_str(), 0);
        if (index < 0) {
            continue;
        }
        auto bytes = read_member(archive.get(), index);
        return bytes ? std::optional<Member>(Member{suffix, std::move(*bytes)}) : std::nullopt;
    }
    return std::nullopt;
}

// A new, uniquely named file in the temporary folder, holding the bytes.
std::optional<fs::path> write_temporary(const Member& member) {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec) {
        dir = "/tmp";
    }
    std::string templ = (dir / ("vok_lib_XXXXXX" + member.suffix)).string();
    const int fd = mkstemps(templ.data(), static_cast<int>(member.suffix.size()));
    if (fd < 0) {
        return std::nullopt;
    }
    size_t written = 0;
    while (written < member.bytes.size()) {
        const ssize_t n = ::write(fd, member.bytes.data() + written, member.bytes.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    if (written != member.bytes.size()) {
        fs::remove(templ, ec);
        return std::nullopt;
    }
    return fs::path(templ);
}

bool load_from_archive(const fs::path& archive, const std::string& name) {
    if (!is_file(archive)) {
        return false;
    }
    auto member = find_member(archive, name);
    if (!member) {
        return false;
    }
    auto file = write_temporary(*member);
    if (!file) {
        return false;
    }
    const bool ok = _load_library_file(name, *file);
    std::error_code ec;
    fs::remove(*file, ec);  // a file that cannot be removed stays behind
    return ok;
}

bool archive_search(const std::vector<fs::path>& folders, const std::string& name) {
    for (const auto& archive : candidate_archives(folders)) {
        try {
            if (load_from_archive(archive, name)) {
                return true;
            }
        } catch (...) {
            // a failure with one archive passes on to the next
        }
    }
    return false;
}

}  // namespace

bool search_user_library(const std::string& name) {
    const std::vector<fs::path> folders = candidate_folders();
    if (auto file = folder_search(folders, name)) {
        return _load_library_file(name, *file);
    }
    if (_import_library_module(name)) {
        return true;
    }
    return archive_search(folders, name);
}

}  // namespace vok
