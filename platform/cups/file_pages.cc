/*
 * Returns memory held by file mappings to the system: it reads this process's smaps, keeps each
 * mapping that cannot be written, whose path the caller's test accepts and whose Anonymous count
 * is zero, then drops those ranges with madvise. WantedMapping turns one header line into an
 * address range, and ReturnFilePages holds that range until the Anonymous line that follows
 * decides it. IsLibrary is a ready-made test to pass as `wanted`.
 */
#include "platform/cups/file_pages.h"

#include <sys/mman.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pellomar {

namespace {

// The end is exclusive, so end - start is the mapping's length in bytes.
struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};

// "start-end perms offset device inode path": the range of a mapping that
// cannot be written and whose file `wanted` accepts; none otherwise.
std::optional<Mapping> WantedMapping(const std::string& line,
                                     const std::function<bool(std::string_view)>& wanted) {
  std::istringstream fields(line);
  std::string range, perms, offset, device, inode, path;
  if (!(fields >> range >> perms >> offset >> device >> inode)) return std::nullopt;
  std::getline(fields >> std::ws, path);
  // perms[1] is the write flag. Requiring a leading '/' skips mappings with no path and bracketed
  // names such as [heap].
  if (perms.size() != 4 || perms[1] != '-' || path.empty() || path[0] != '/' || !wanted(path)) {
    return std::nullopt;
  }
  Mapping mapping;
  const char* text = range.c_str();
  const char* text_end = text + range.size();
  const auto [dash, first_error] = std::from_chars(text, text_end, mapping.start, 16);
  // For "7f00-7f80", start becomes 0x7f00 and dash points at '-'. The end then becomes 0x7f80; any
  // text left after it, or an end not above the start, rejects the line.
  if (first_error != std::errc() || dash == text_end || *dash != '-') return std::nullopt;
  const auto [rest, second_error] = std::from_chars(dash + 1, text_end, mapping.end, 16);
  if (second_error != std::errc() || rest != text_end || mapping.end <= mapping.start) {
    return std::nullopt;
  }
  return mapping;
}

}  // namespace

std::size_t ReturnFilePages(const std::function<bool(std::string_view path)>& wanted) {
  // Each mapping's header line is followed by its counts; "Anonymous" is
  // the pages this process has its own copies of.
  std::ifstream smaps("/proc/self/smaps");
  std::vector<Mapping> unchanged;
  std::optional<Mapping> current;
  std::string line;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    // A header starts with its range and has a space before the colon in its device field (e.g.
    // "08:01"). A count line such as "Rss: 4 kB" has its colon first.
    if (line.find(':') == std::string::npos || line.find(' ') < line.find(':')) {
      current = WantedMapping(line, wanted);
      continue;
    }
    // The reset below means each mapping is decided by its first Anonymous line only.
    if (!current || !line.starts_with("Anonymous:")) continue;
    std::istringstream count(line.substr(10));
    long long kib = -1;
    // A count that cannot be read keeps the mapping. Only an exact 0 kB, meaning no page was
    // copied, lets it go.
    if (count >> kib && kib == 0) unchanged.push_back(*current);
    current.reset();
  }
  std::size_t returned = 0;
  for (const Mapping& mapping : unchanged) {
    // A range madvise refuses is not counted, so the sum covers only the successful calls.
    if (madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start,
                MADV_DONTNEED) == 0) {
      returned += mapping.end - mapping.start;
    }
  }
  return returned;
}

bool IsLibrary(std::string_view path, std::initializer_list<std::string_view> libraries) {
  // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  for (std::string_view library : libraries) {
    // "libicuuc.so.72" matches "libicuuc.so" because a '.' follows; "libicuuc.sox" does not.
    if (name.starts_with(library) &&
        (name.size() == library.size() || name[library.size()] == '.')) {
      return true;
    }
  }
  return false;
}

}  // namespace pellomar
