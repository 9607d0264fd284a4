/*
 * Converts POSIX ACLs between a short text form and the binary value the kernel keeps in an
 * extended attribute, and reads and writes that value with getxattr and setxattr. The value is a
 * 4-byte little-endian version header followed by 8-byte entries of tag, permission bits and id;
 * AclAttribute builds it, AclText reads it back, and both map letters to tags through the same
 * kind table. SetAcl and AclOf apply these to one file, and AclSupportGap tries both kinds of
 * attribute on a scratch file to tell whether a folder's file system can be used.
 */
#include "common/FileAcl.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr char kAccess[] = "system.posix_acl_access";
constexpr char kDefault[] = "system.posix_acl_default";
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

struct SKind {
    char letter;
    bool named;
    std::uint16_t tag;
};
// Each letter appears twice, told apart by whether the entry carries an id; both directions scan
// this table.
constexpr SKind kKinds[] = {
    {'u', false, 0x01}, {'u', true, 0x02}, {'g', false, 0x04}, {'g', true, 0x08}, {'m', false, 0x10}, {'o', false, 0x20},
};

// Appends the lowest byte first: 0x0102 with 2 bytes gives 0x02, then 0x01.
void PutLe(std::string* out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads from the highest byte down so the shifts rebuild the value; the caller keeps at + bytes
// within in.
std::uint32_t GetLe(std::string_view in, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

} // namespace

std::string AclAttribute(const std::string& text)
{
    std::string out;
    PutLe(&out, kVersion, 4);
    std::size_t start = 0;
    // The <= lets the part after the last comma, or the whole text when it has none, be parsed
    // too; an empty text or a trailing comma gives an empty entry, which fails below.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        // "k:id:rwx"
        const auto first = entry.find(':');
        const auto second = entry.find(':', first + 1);
        // A one-letter kind, two colons and exactly three permission characters: "u:65534:rw-" has
        // colons at 1 and 7 and size 11 = 7 + 4.
        if (first != 1 || second == std::string::npos || entry.size() != second + 4)
            return std::string();
        const std::string id = entry.substr(2, second - 2);
        const SKind* kind = nullptr;
        for (const SKind& k : kKinds)
            if (k.letter == entry[0] && k.named == !id.empty())
                kind = &k;
        if (!kind)
            return std::string();
        std::uint16_t perm = 0;
        // Each place must hold its own letter or '-': "rw-" gives 4 | 2 = 6.
        for (int i = 0; i < 3; ++i) {
            const char c = entry[second + 1 + static_cast<std::size_t>(i)];
            if (c == "rwx"[i])
                perm |= static_cast<std::uint16_t>(4 >> i);
            else if (c != '-')
                return std::string();
        }
        PutLe(&out, kind->tag, 2);
        PutLe(&out, perm, 2);
        PutLe(&out, id.empty() ? kNoId : static_cast<std::uint32_t>(std::strtoul(id.c_str(), nullptr, 10)), 4);
    }
    return out;
}

std::string AclText(const std::string& attribute)
{
    // Anything but a version header plus whole 8-byte entries is not an ACL value.
    if (attribute.size() < 4 || (attribute.size() - 4) % 8 != 0 || GetLe(attribute, 0, 4) != kVersion)
        return "?";
    std::string text;
    for (std::size_t at = 4; at < attribute.size(); at += 8) {
        const std::uint32_t tag = GetLe(attribute, at, 2);
        const std::uint32_t perm = GetLe(attribute, at + 2, 2);
        const std::uint32_t id = GetLe(attribute, at + 4, 4);
        const SKind* kind = nullptr;
        for (const SKind& k : kKinds)
            if (k.tag == tag)
                kind = &k;
        if (!kind || perm > 7)
            return "?";
        if (!text.empty())
            text += ',';
        text += kind->letter;
        text += ':';
        // Ids of unnamed entries are left out, so "u::rw-" comes back exactly as written.
        if (kind->named)
            text += std::to_string(id);
        text += ':';
        for (int i = 0; i < 3; ++i)
            text += (perm & (4u >> i)) ? "rwx"[i] : '-';
    }
    return text;
}

bool SetAcl(const std::string& path, const std::string& text, bool defaultAcl)
{
    const std::string value = AclAttribute(text);
    // An empty value means the text was rejected, and setxattr is then not called at all.
    return !value.empty() &&
           ::setxattr(path.c_str(), defaultAcl ? kDefault : kAccess, value.data(), value.size(), 0) == 0;
}

std::string AclOf(const std::string& path)
{
    bool present = false;
    const std::string value = AttributeOf(path, kAccess, &present);
    // "" when the file has no access ACL attribute, "?" when it has one that does not parse.
    return present ? AclText(value) : std::string();
}

std::string AttributeOf(const std::string& path, const std::string& name, bool* present)
{
    if (present)
        *present = false;
    std::vector<char> buf(65536);
    // A value longer than the buffer makes getxattr fail, which reads here as not present.
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), buf.data(), buf.size());
    if (n < 0)
        return std::string();
    if (present)
        *present = true;
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string AclSupportGap(const std::string& folder)
{
    const std::string probe = folder + "/.acl-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return "cannot make a file in " + folder;
    ::close(fd);
    std::string gap;
    // User attributes are tried first, then an ACL with a named user and a mask; the probe file is
    // removed either way.
    if (::setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
        gap = "the file system under " + folder + " takes no user attributes (" + std::strerror(errno) + ")";
    else if (!SetAcl(probe, "u::rw-,u:65534:r--,g::---,m::r--,o::---"))
        gap = "the file system under " + folder + " takes no ACLs (" + std::strerror(errno) + ")";
    ::unlink(probe.c_str());
    return gap;
}
