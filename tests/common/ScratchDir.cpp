/*
 * Makes a fresh folder named from the tag under the system temporary folder and removes it
 * recursively when destroyed.
 */
#include "common/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& tag)
{
    std::string pattern = (fs::temp_directory_path() / (tag + "-XXXXXX")).string();
    // mkdtemp fills in the six X characters in place; when it fails, path stays empty.
    if (::mkdtemp(pattern.data()))
        path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    if (!path.empty())
        fs::remove_all(path, ec);
}
