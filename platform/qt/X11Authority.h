// The user's authorisation for an X server, from the X authority file, read
// by the paste check's own question (X11Clipboard.h).
//
// The entry chosen is the one libXau (and so xcb) chooses for a connection
// of its own, but the file is read as a small regular file and never waited
// on: a path that names a FIFO, a device or a folder (also through a link)
// holds no authorisation, only the first kX11AuthorityMaxBytes of a file are
// read, in steps, and the reading stops when its caller says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The address families of the authority file (as the X protocol numbers
// them, with the local host and "any address" of libXau).
inline constexpr std::uint16_t kX11FamilyInternet = 0;
inline constexpr std::uint16_t kX11FamilyInternet6 = 6;
inline constexpr std::uint16_t kX11FamilyLocal = 256;
inline constexpr std::uint16_t kX11FamilyWild = 65535;

// What of an authority file is read; the entries past it are not seen. A
// file holds some 60 bytes per display and host.
inline constexpr std::size_t kX11AuthorityMaxBytes = 1u << 20;

// One authorisation: the protocol's name and its data (the cookie).
struct X11Authorization {
    std::string name;
    std::string data;
};

// The authority file the user's X clients read: $XAUTHORITY when it is
// set, else .Xauthority in $HOME; empty when neither is set.
std::string X11AuthorityFile();

// The first entry of the authority file `path` for the server (family,
// address, display number) that carries the protocol `name`, chosen as
// libXau chooses: an entry of either family wild, or of the same family and
// address, and of either number empty or the same number. Nothing when the
// file holds none, is not a regular file the user may read, or `stop` (asked
// before every step of reading) says to stop.
std::optional<X11Authorization> FindX11Authorization(const std::string& path, std::uint16_t family,
                                                     std::string_view address, std::string_view number,
                                                     std::string_view name,
                                                     const std::function<bool()>& stop = nullptr);
