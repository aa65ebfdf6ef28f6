// The names the page bridge's two halves share: the function the web
// process gives the bridge's script world, and the message it sends the
// window with each completion.
#pragma once

namespace pellomar {

// The isolated script world the bridge's scripts run in.
inline constexpr char kBridgeWorldName[] = "pellomar-bridge";
// A global function of that world only: posts one completion (a JSON text).
// page_bridge.js calls it by this name.
inline constexpr char kBridgePostFunction[] = "pellomarPost";
// The user message carrying a completion to the window; its parameter is
// the completion's text, a GVariant string.
inline constexpr char kCompletionMessageName[] = "pellomar-completion";
// The file the web process loads, in the directory the window names.
inline constexpr char kBridgeExtensionFile[] = "libpellomar-bridge.so";

}  // namespace pellomar
