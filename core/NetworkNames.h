#pragma once

#include <string>

namespace Utils
{

// A host name of letters, digits and "-" parts. Qualified: one or more parts
// each ended by "." and an optional final letters-only part (example.com, a.).
// Plain: a name, optionally followed by ".part" pieces that start with a letter
// (localhost, my-host.example.com).
bool isValidHostName(const std::string& text, bool qualified);

// IPv4: four decimal numbers 0..255 between dots. IPv6: eight groups of one to
// four hex digits between single colons; shortened forms with "::" are not
// accepted.
bool isValidIpAddress(const std::string& text, bool allowV4, bool allowV6);

// A decimal port number 1..65535; blanks, TABs and NULs around it are ignored.
bool isValidPort(const std::string& text);

} // namespace Utils
