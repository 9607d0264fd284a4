// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the object goes.
#pragma once

#include <string>

class ScratchDir {
public:
    // The folder's name starts with `tag` ("ost-xmlfile" gives
    // /tmp/ost-xmlfile-XXXXXX); path stays empty when it cannot be made.
    explicit ScratchDir(const std::string& tag = "ost-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path.empty(); }
    // path + "/" + name
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};
