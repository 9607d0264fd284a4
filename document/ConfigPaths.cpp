/*
 * Works out where the program's three configuration files lie and puts those paths into the
 * settings globals, and builds the warning shown when one of them cannot be read.
 * ComputeConfigPaths takes the folder from the first of these that gives one: OSTRANE_CONFIG_DIR,
 * the executable's folder when it is writable, or the per-user config folder. When all three are
 * empty, it falls back to the executable's folder anyway. It names each file after the
 * executable's stem. SetConfigFileNames should run before any configuration file is read.
 */
#include "document/ConfigPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "document/Settings.h"
#include "foundation/Messages.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string WithoutTrailingSlashes(std::string folder)
{
    // A lone "/" is kept so the root stays the root; "/a//" becomes "/a".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// $XDG_CONFIG_HOME/ostrane, or ~/.config/ostrane; "" when neither the
// variable nor a home folder is known.
std::string UserConfigFolder()
{
    std::string base = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one, and the home folder is used
    // instead.
    if (base.empty() || base[0] != '/') {
        const std::string home = Env("HOME");
        if (home.empty())
            return std::string();
        base = WithoutTrailingSlashes(home) + "/.config";
    }
    return WithoutTrailingSlashes(base) + "/ostrane";
}

bool IsWritableFolder(const std::string& folder)
{
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable path from throwing; it simply counts
    // as not writable.
    return !folder.empty() && fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

std::string ExecutablePath()
{
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    // On failure (for example, no /proc) this returns an empty path, and the caller then derives
    // the name "ostrane" and the folder ".".
    return ec ? std::string() : p.string();
}

SConfigPaths ComputeConfigPaths(const std::string& exePath)
{
    const fs::path exe = exePath.empty() ? fs::path(ExecutablePath()) : fs::path(exePath);
    // The stem drops the folder and the last extension: "/opt/x/ostrane.bin" gives "ostrane".
    std::string name = exe.stem().string();
    if (name.empty())
        name = "ostrane";
    // A bare name such as "ostrane" has no parent, so the current folder "." stands for it.
    const std::string exeFolder = exe.has_parent_path() ? exe.parent_path().string() : std::string(".");

    std::string folder = WithoutTrailingSlashes(Env("OSTRANE_CONFIG_DIR"));
    if (folder.empty())
        folder = IsWritableFolder(exeFolder) ? exeFolder : UserConfigFolder();
    if (folder.empty())
        folder = exeFolder;
    if (folder != exeFolder) {
        std::error_code ec;
        fs::create_directories(folder, ec);  // a failure shows later, as a failed save
    }

    SConfigPaths paths;
    paths.folder = folder;
    // The root folder is not doubled: folder "/" gives "/ostrane.osp", not "//ostrane.osp".
    const std::string base = (folder == "/" ? std::string() : folder) + "/" + name;
    paths.prefs = base + ".osp";
    paths.settingsList = base + ".osl";
    paths.defaultSettings = base + ".oss";
    return paths;
}

void SetConfigFileNames(const std::string& exePath)
{
    const SConfigPaths paths = ComputeConfigPaths(exePath);
    g_PrefsFileName = paths.prefs;
    g_SettingsListFileName = paths.settingsList;
    g_DefaultSettingsFileName = paths.defaultSettings;
    // The current settings file starts out as the default one.
    g_SettingsFileName = paths.defaultSettings;
}

std::string ConfigFileErrorText(const std::string& path, const std::string& detail)
{
    return FileFailureText("Error reading file:", path, detail);
}

void ReportConfigFileError(const std::string& caption, const std::string& path, const std::string& detail)
{
    WarningBox(caption, ConfigFileErrorText(path, detail));
}
