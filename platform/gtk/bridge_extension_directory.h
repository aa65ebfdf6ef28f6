// Where the web process's half of the page bridge is, found from where the
// program itself is, so that an installed program and one in its build tree
// each load their own.
#pragma once

#include <optional>
#include <string>

namespace pellomar {

// The directory holding the bridge's module: the installed one (its folder
// below the prefix whose bin holds the program), else the folder beside the
// program (the build tree). Nothing when neither holds it.
std::optional<std::string> BridgeExtensionDirectory();

}  // namespace pellomar
