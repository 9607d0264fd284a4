// The document file (.ost): the declaration line, then "Ostrane" > "Doc"
// holding "Properties" (Z0 and the seven texts), "Windows" (each window's
// own state) and "DataSets".
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "data/DataSets.h"
#include "document/AppNotify.h"
#include "document/Doc.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"

namespace {

std::string::size_type FileNameStart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string ExpandFileName(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    return full.lexically_normal().string();
}

// After a save or a load: the captions follow the title, and the main
// window's navigation bar, the monitor and the control window hear of it.
void AnnounceFileChange(CDoc& doc)
{
    doc.UpdateCaptions();
    AppNotify().PaintNavigationBar();
    AppNotify().UpdateMonitorCaption();
    AppNotify().UpdateForActiveWindow();
}

// Data sets the reader passed over: those of the "DataSets" elements of the
// document read other than the first, and of every other "Doc" element,
// also where a NUL byte in an element's name hid it. Each such element is
// named in a note, with its data sets; another "Doc" element that holds
// something else than data sets is named all the same.
void NoteUnreadDataSets(CXMLNode& root, CXMLNode& doc, CReadNotes& notes)
{
    auto note = [&notes](const std::vector<CXMLNode*>& lists, const std::string& where) {
        std::string text = UnreadDataSetsNote(lists, where, "read");
        if (!text.empty())
            notes.Add(std::move(text));
    };
    const CXMLNode* read = doc.FindChild("DataSets");
    for (int k = 0; CXMLNode* child = doc.GetChild(k); ++k)
        if (child != read && NameWithoutNuls(child->name) == "DataSets")
            note({child}, PassedOverElement(*child, "DataSets"));
    for (int k = 0; CXMLNode* other = root.GetChild(k); ++k) {
        if (other == &doc || NameWithoutNuls(other->name) != "Doc")
            continue;
        std::vector<CXMLNode*> lists;
        for (int j = 0; CXMLNode* child = other->GetChild(j); ++j)
            if (NameWithoutNuls(child->name) == "DataSets")
                lists.push_back(child);
        const std::string where = PassedOverElement(*other, "Doc");
        std::string text = UnreadDataSetsNote(lists, where, "read");
        // One without data sets, but with windows or properties.
        if (text.empty() && other->ChildCount() > 0)
            text = "A" + where.substr(1) + " was not read";
        if (!text.empty())
            notes.Add(std::move(text));
    }
}

} // namespace

std::string DocTitleFromPath(const std::string& path)
{
    std::string name = path.substr(FileNameStart(path));
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string DocFilePath(const std::string& path)
{
    if (path.find('.', FileNameStart(path)) != std::string::npos)
        return path;
    return path + ".ost";
}

bool CDoc::Xchg(CXMLNode* node, CReadNotes* notes, CDataSetsStream* streamed)
{
    if (!node)
        return false;
    if (CXMLNode* props = node->Child("Properties")) {
        const double re = props->Xchg("z0re", z0Re);
        const double im = props->Xchg("z0im", z0Im);
        if (std::isfinite(re))
            z0Re = re;
        if (std::isfinite(im))
            z0Im = im;
        created = props->XchgChildText("Created", created);
        modifiedDate = props->XchgChildText("Modified", modifiedDate);
        tool = props->XchgChildText("Tool", tool);
        operatorName = props->XchgChildText("Operator", operatorName);
        recipe = props->XchgChildText("Recipe", recipe);
        batch = props->XchgChildText("Batch", batch);
        comments = props->XchgChildText("Comments", comments);
    }
    if (CXMLNode* windows = node->Child("Windows"))
        wins->Xchg(windows, this, notes);
    if (CXMLNode* sets = node->Child("DataSets"))
        dataSets->Xchg(sets, notes, streamed);
    return true;
}

bool CDoc::SaveToFile(const std::string& path, std::string* reason)
{
    std::string target, savedName, savedTitle;
    try {
        target = DocFilePath(path);
        // Made before the file is written: once it is, the document must
        // learn it whatever memory is left.
        savedName = ExpandFileName(target);
        savedTitle = DocTitleFromPath(target);
        // The tree holds every series' text, together as large as the file:
        // the memory may run out here, before anything is written.
        CXMLNode root("Ostrane");
        Xchg(root.AddChild("Doc"));
        if (!root.SaveToFile(target, reason))
            return false;
    } catch (...) {
        // The tree has gone by now, and with it the memory it held.
        try {
            if (reason)
                *reason = ExceptionReason(std::current_exception());
        } catch (...) {
        }
        return false;
    }
    fileName.swap(savedName);
    title.swap(savedTitle);
    modified = false;
    // The file is saved; what follows only shows it (captions, the
    // navigation bar, the recent files), and a failure there must not make
    // the save look failed.
    try {
        AnnounceFileChange(*this);
        AppNotify().AddToMRU(target);
    } catch (...) {
    }
    return true;
}

bool CDoc::LoadFromFile(const std::string& path, std::string* reason)
{
    CReadNotes notes;
    {
        CXMLNode root("Ostrane");
        // The data sets are read as the parser meets them: a file of many
        // small ones never holds their elements all at once.
        CDataSetsStream streamed(&notes);
        const SXmlChildStream stream{{"Doc", "DataSets"}, [&streamed](CXMLNode& parent, CXMLNode& child) {
                                         streamed.Read(parent, child);
                                     }};
        SXmlFileRead read;
        const bool loaded = root.LoadFromFile(path, &read, &stream);
        CXMLNode* docNode = loaded ? root.FindChild("Doc") : nullptr;
        if (!docNode) {
            if (reason)
                *reason = !loaded ? read.reason : read.stamped ? MissingElementReason("Doc") : SystemErrorText(ENOENT);
            return false;
        }
        if (root.NulStopLine() > 0)
            notes.Add(ReadNulNote(root.NulStopLine()));
        Xchg(docNode, &notes, &streamed);
        NoteUnreadDataSets(root, *docNode, notes);
    }
    fileName = ExpandFileName(path);
    title = DocTitleFromPath(path);
    // Frequencies first, so that the first paint already lacks the traces
    // whose frequency the document does not have.
    UpdateFreqs();
    UpdateCaptions();
    RepaintWindows(false);
    AnnounceFileChange(*this);
    modified = false;
    // Last, as the box runs an event loop: the user learns what the file
    // held that the document lacks before saving over it.
    if (!notes.Empty())
        WarningBox("Open", "Not everything in this file was read:\n" + PathForMessage(path) + "\n" + notes.Text() +
                               "\nSaving the document over the file would lose it.");
    return true;
}
