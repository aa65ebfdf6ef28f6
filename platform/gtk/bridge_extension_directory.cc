/*
 * Finds the directory holding the bridge's web-extension module, starting from the running
 * program's own path read from /proc/self/exe.
 */
#include "platform/gtk/bridge_extension_directory.h"

#include <filesystem>
#include <system_error>

#include "platform/webprocess/bridge_channel.h"

namespace pellomar {

std::optional<std::string> BridgeExtensionDirectory() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path bin = program.parent_path();
  // The installed location is tried first, then the one beside the program. A candidate that
  // cannot be checked counts as lacking the module.
  for (const fs::path& directory : {bin.parent_path() / PELLOMAR_WEB_EXTENSIONS_INSTALL_DIR,
                                    bin / PELLOMAR_WEB_EXTENSIONS_BESIDE}) {
    if (fs::is_regular_file(directory / kBridgeExtensionFile, error)) return directory.string();
  }
  return std::nullopt;
}

}  // namespace pellomar
