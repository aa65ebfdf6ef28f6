// Pages of files mapped into this process, given back to the system's file
// cache once the work that read them is done.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>

namespace pellomar {

// Drops from this process the pages of every mapping of a file whose path
// `wanted` accepts, where the mapping cannot be written and this process
// has changed none of its pages (a changed page would be lost). A later
// read maps them again from the file cache. Returns the size of the
// mappings given back.
std::size_t ReturnFilePages(const std::function<bool(std::string_view path)>& wanted);

// Whether `path` is one of `libraries` (names such as "libicuuc.so"),
// whatever its version suffix and folder.
bool IsLibrary(std::string_view path, std::initializer_list<std::string_view> libraries);

}  // namespace pellomar
