// The start of a text another X client holds on the clipboard, read without
// taking the whole text.
//
// X has no way to ask for a part of a selection: the owner always converts
// the whole of it. It leaves a text of moderate size in a property of the
// requestor's window, which can be read a few bytes at a time; a large one
// goes over in chunks (the INCR protocol), each written when the requestor
// has deleted the one before. So the peek reads only the first bytes of the
// property (or of the first chunk) and then walks away: its window and its
// connection are its own, so nothing of the transfer reaches Qt's clipboard
// and the owner drops the transfer when no more chunks are asked for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The first bytes (at most maxBytes) of the text the owner of the display's
// CLIPBOARD selection offers, as UTF-8 (a Latin-1 text is converted): empty
// when there is no owner, it offers no text or it does not answer within
// timeoutMs. Nothing when the peek cannot be made (no X display to connect
// to, no X support in this build). A null display is $DISPLAY.
//
// Meant for another program's text: this program's own is at hand without
// asking the X server.
//
// It blocks until the owner answers, so it is meant for a thread of its
// own: a byte written to cancelFd (when not -1) ends the wait at once, with
// nothing as the result.
std::optional<std::string> PeekX11ClipboardText(const char* display, std::size_t maxBytes, int timeoutMs,
                                                int cancelFd = -1);

// Whether this build can peek at all (it was built with X support).
bool X11ClipboardPeekBuiltIn();
