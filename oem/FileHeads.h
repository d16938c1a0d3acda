#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The first bytes of the two kinds of OEM file, so that a tool can refuse a
// large file of another kind before it reads it whole.
namespace OEM
{

// How many first bytes the checks below look at; a file may have fewer.
inline constexpr size_t fileHeadBytes = 4096;

// Why a file that begins with `head` is no XML source: after a UTF-8
// byte-order mark and blanks a source begins with "<". Empty when it may be
// one; a short file of nothing but blanks is left to the reader, which says
// what is missing.
std::string sourceHeadRefusal(std::string_view head);

// Why a file that begins with `head` is no OEM data: it does not begin with
// the blob's header. A shorter file that agrees as far as it goes is left to
// the loader, which tells where it ends.
std::string blobHeadRefusal(std::string_view head);

} // namespace OEM
