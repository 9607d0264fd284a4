/*
 * Keeps the settings list in its XML file and builds the names under which documents are saved
 * automatically. LoadSaveSettingsList writes g_SettingsList as title/path pairs together with
 * g_ShowSettingsAtStartup, or reads them back through CConfigFileRead, which handles load failures
 * and gives the final result. MakeAutoSaveFileName joins the parts the AutoSave globals enable.
 * For a real document it also advances g_RunCounter and probes the disk until the name is free.
 */
#include "document/SettingsList.h"

#include <sys/stat.h>

#include <climits>
#include <exception>
#include <cstdio>
#include <string>

#include "document/ConfigBackup.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "foundation/XmlNode.h"
#include "platform/Seams.h"

bool LoadSaveSettingsList(bool save, const std::string& path, std::string* error)
{
    CXMLNode root("OST_settings_list");
    if (save) {
        if (error)
            error->clear();
        root.SetAttr("Startup", g_ShowSettingsAtStartup);
        const std::size_t count = g_SettingsList.size();
        // The flat list holds title, path, title, path, and so on. Four strings give two File
        // elements; three strings give a second element whose Name is empty.
        for (std::size_t k = 0; k < count; k += 2) {
            CXMLNode* file = root.AddChild("File");
            file->SetAttrEncoded("Title", g_SettingsList[k]);
            file->SetAttrEncoded("Name", k + 1 < count ? g_SettingsList[k + 1] : std::string());
        }
        return SaveConfigFile(root, path, error);
    }

    CConfigFileRead read(path, error);
    try {
        if (!read.Load(root))
            return false;
        // The entries are built in a local vector and the flag is read only after them, so an
        // exception thrown before the swap leaves both globals as they were.
        std::vector<std::string> list;
        list.reserve(static_cast<std::size_t>(root.ChildCount()) * 2);
        for (int k = 0; k < root.ChildCount(); ++k) {
            const CXMLNode* file = root.GetChild(k);
            list.push_back(file->GetAttrDecoded("Title", std::string()));
            list.push_back(file->GetAttrDecoded("Name", std::string()));
        }
        g_ShowSettingsAtStartup = root.Xchg("Startup", g_ShowSettingsAtStartup);
        g_SettingsList.swap(list);
    } catch (const std::exception& e) {
        // Malformed text: the list and the flag stay as they were.
        return read.Failed(e.what(), "Invalid settings list file");
    }
    return read.Finish(root);
}

namespace {

// A context text as part of a file name: no folder separator, no control
// character.
std::string FileNamePart(const std::string& text)
{
    std::string part = text;
    for (char& c : part) {
        // The byte is compared as unsigned, so bytes of 0x80 and above, such as UTF-8 text, are
        // kept rather than taken as negative control values.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    return part;
}

bool PathTaken(const std::string& path)
{
    struct stat st;
    // lstat rather than stat: a symbolic link counts as taken even when it points nowhere.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string MakeAutoSaveFileName(CDoc* doc)
{
    const std::string separator = g_AutoSaveDelimiter != 0 ? "_" : " ";
    const SLocalDateTime now = Clock().Now();

    const std::string tool = doc ? doc->tool : "Tool";
    const std::string operatorName = doc ? doc->operatorName : "Operator";
    const std::string recipe = doc ? doc->recipe : "Recipe";
    const std::string batch = doc ? doc->batch : "Batch";

    std::string name = g_AutoSavePath;
    if (!name.empty() && name.back() != '/')
        name += '/';

    // first keeps the separator off the front. With path "/data", only the tool "T1" and the date
    // enabled, the name is "/data/T1_20240104.ost" (a blank instead of '_' when the delimiter
    // setting is 0).
    bool first = true;
    auto append = [&](const std::string& part) {
        if (!first)
            name += separator;
        name += part;
        first = false;
    };
    auto appendText = [&](bool flag, const std::string& text) {
        if (flag && !text.empty())
            append(FileNamePart(text));
    };
    appendText(g_AutoSaveTool, tool);
    appendText(g_AutoSaveOperator, operatorName);
    appendText(g_AutoSaveRecipe, recipe);
    appendText(g_AutoSaveBatch, batch);

    char buf[48];
    if (g_AutoSaveDate) {
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", now.year, now.month, now.day);
        append(buf);
    }
    if (g_AutoSaveTime) {
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", now.hour, now.minute, now.second);
        append(buf);
    }
    if (g_AutoSaveRun) {
        append("Run" + std::to_string(g_RunCounter));
        // Only a real document uses up a run number; the dialog's example leaves the counter
        // alone. At INT_MAX the counter starts again at 1 instead of overflowing.
        if (doc)
            g_RunCounter = g_RunCounter == INT_MAX ? 1 : g_RunCounter + 1;
    }

    if (!doc)
        return name + ".ost";
    // An automatic save never replaces a file that is already there.
    std::string candidate = name + ".ost";
    // With "x.ost" and "x_2.ost" both present, the loop returns "x_3.ost".
    for (long n = 2; PathTaken(candidate); ++n)
        candidate = name + "_" + std::to_string(n) + ".ost";
    return candidate;
}
