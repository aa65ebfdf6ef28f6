#include "platform/gtk/webkit_browser_pane.h"

#include <gio/gio.h>

#include <utility>

#include "base/text.h"
#include "bridge/page_dispatch.h"
#include "bridge/page_snapshot_codec.h"
#include "platform/gtk/bridge_extension_directory.h"
#include "platform/gtk/program_resources.h"
#include "platform/webprocess/bridge_channel.h"

namespace pellomar {

namespace {

void AddUserScript(WebKitUserContentManager* manager, const std::string& source,
                   const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(
                  source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Tells the bridge whose body markup the program reads, so that it captures
// no other. Defined once per window: it may run again in the same one.
std::string BodiesReadScript() {
  std::string names;
  for (std::u16string_view name : kFramesWithBodyRead) {
    names += (names.empty() ? "" : ",") + JsonString(name);
  }
  return "if (!('__pellomarFramesWithBodyRead' in globalThis)) "
         "Object.defineProperty(globalThis, '__pellomarFramesWithBodyRead', "
         "{value: Object.freeze([" +
         names + "])});";
}

// The engine loads the bridge's web process half into every web process it
// starts from then on. The directory is the program's, so it is looked up
// and set once, for every pane.
bool UseBridgeExtension() {
  static const bool found = [] {
    const std::optional<std::string> directory = BridgeExtensionDirectory();
    if (!directory) return false;
    webkit_web_context_set_web_extensions_directory(webkit_web_context_get_default(),
                                                    directory->c_str());
    return true;
  }();
  return found;
}

}  // namespace

WebKitBrowserPane::WebKitBrowserPane(Events events)
    : events_(std::move(events)), missing_bridge_unreported_(!UseBridgeExtension()) {
  GObjectPtr<WebKitUserContentManager> manager = AdoptObject(webkit_user_content_manager_new());
  AddUserScript(manager.get(), ProgramResourceText("/com/pellomar/Pellomar/tag_mirror.js"),
                nullptr);
  AddUserScript(manager.get(), ProgramResourceText("/com/pellomar/Pellomar/print_page_address.js"),
                kBridgeWorldName);
  AddUserScript(manager.get(), BodiesReadScript(), kBridgeWorldName);
  AddUserScript(manager.get(), ProgramResourceText("/com/pellomar/Pellomar/page_bridge.js"),
                kBridgeWorldName);

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager.get());
  view_ = GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(OnUserMessage), this);
}

WebKitBrowserPane::~WebKitBrowserPane() { g_signal_handlers_disconnect_by_data(view_.get(), this); }

void WebKitBrowserPane::Navigate(std::u16string_view url) {
  if (std::exchange(missing_bridge_unreported_, false)) {
    events_.report({u"缺少打印组件，小票无法自动打印。",
                    std::string("page bridge: ") + kBridgeExtensionFile +
                        " not found beside the program; no page will be printed"});
  }
  webkit_web_view_load_uri(view_.get(), Utf16ToUtf8(url).c_str());
}

const DocumentSnapshot* WebKitBrowserPane::Document() const {
  return current_ && current_->top ? &*current_->top : nullptr;
}

OriginLineage WebKitBrowserPane::CompletedLineage() const {
  return current_ ? current_->origins : OriginLineage{};
}

gboolean WebKitBrowserPane::OnUserMessage(WebKitWebView*, WebKitUserMessage* message,
                                          gpointer self) {
  if (g_strcmp0(webkit_user_message_get_name(message), kCompletionMessageName) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
    return TRUE;
  static_cast<WebKitBrowserPane*>(self)->Receive(
      GCharPtr(g_variant_dup_string(parameters, nullptr)));
  return TRUE;
}

void WebKitBrowserPane::Receive(GCharPtr json) {
  pending_.push_back(std::move(json));
  HandleInOrder();
}

// A handler that spins the main loop (a print dialog, a slow spooler) must
// not see the next completion start inside it: completions that arrive
// meanwhile wait here and are handled after it returns.
void WebKitBrowserPane::HandleInOrder() {
  if (handling_) return;
  handling_ = true;
  while (!pending_.empty()) {
    const GCharPtr text = std::move(pending_.front());
    pending_.pop_front();
    const std::string_view json(text.get());
    current_ = DecodeCompletion(json);
    if (!current_) {
      events_.report({u"", "page bridge: unreadable completion message (" +
                               std::to_string(json.size()) + " bytes), ignored"});
      continue;
    }
    if (events_.completed) events_.completed(current_->url);
    current_.reset();
  }
  handling_ = false;
}

}  // namespace pellomar
