// POSIX ACLs and extended attributes for tests, without libacl: an ACL is
// read and written as the kernel stores it in the attribute
// "system.posix_acl_access" (or "system.posix_acl_default" for a folder).
//
// ACLs are written as short text, entries joined by ",":
//   "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---"
// (u = the owner or a named user, g = the owning or a named group, m = the
// mask, o = everyone else); entries in the kernel's order.
#pragma once

#include <string>

// The attribute value for an ACL in the text form above; empty when the
// text is not one.
std::string AclAttribute(const std::string& text);

// The text form of an ACL attribute value; "?" when it is not one.
std::string AclText(const std::string& attribute);

// Sets the access ACL of a file (defaultAcl: the default ACL of a folder);
// false on failure.
bool SetAcl(const std::string& path, const std::string& text, bool defaultAcl = false);

// The access ACL of a file in text form; "" when it has none.
std::string AclOf(const std::string& path);

// The value of an extended attribute; "" with *present (when given) false
// when the file has none of that name.
std::string AttributeOf(const std::string& path, const std::string& name, bool* present = nullptr);

// Why the file system under folder cannot take part in a test of ACLs and
// user attributes; "" when it takes both.
std::string AclSupportGap(const std::string& folder);
