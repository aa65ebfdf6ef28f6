// The web process's half of the page bridge, loaded by the engine into every
// web process. It gives the bridge's isolated world a function that sends a
// completion to the window as a user message. The window then reads it as a
// plain string: it never has to start a script runtime of its own, as it
// would to read a script message.
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <cstring>

#include "platform/webprocess/bridge_channel.h"

namespace {

using pellomar::kBridgePostFunction;
using pellomar::kBridgeWorldName;
using pellomar::kCompletionMessageName;

// What a function keeps: no page, only its id, looked up again at every call,
// so that a completion posted while its page is going is dropped.
struct PageOfFunction {
  WebKitWebExtension* extension;
  guint64 page_id;
};

void PostCompletion(const char* text, gpointer data) {
  const auto* target = static_cast<const PageOfFunction*>(data);
  WebKitWebPage* page = webkit_web_extension_get_page(target->extension, target->page_id);
  if (page == nullptr || text == nullptr) return;  // the page is going
  // The bridge posts JSON text, which is valid UTF-8 once converted; the
  // message could not carry anything else.
  if (!g_utf8_validate(text, -1, nullptr)) {
    std::fprintf(stderr, "pellomar: page bridge: a completion of %zu bytes is not UTF-8, dropped\n",
                 std::strlen(text));
    return;
  }
  // Both are floating references: the message takes the string, the send
  // takes the message.
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kCompletionMessageName, g_variant_new_string(text)), nullptr,
      nullptr, nullptr);
}

void FreePageOfFunction(gpointer data) { delete static_cast<PageOfFunction*>(data); }

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer extension) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* target = new PageOfFunction{WEBKIT_WEB_EXTENSION(extension), webkit_web_page_get_id(page)};
  JSCValue* post =
      jsc_value_new_function(context, kBridgePostFunction, G_CALLBACK(PostCompletion), target,
                             FreePageOfFunction, G_TYPE_NONE, 1, G_TYPE_STRING);
  jsc_context_set_value(context, kBridgePostFunction, post);
  g_object_unref(post);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  // Kept for the life of the process.
  WebKitScriptWorld* world = webkit_script_world_new_with_name(kBridgeWorldName);
  g_signal_connect(world, "window-object-cleared", G_CALLBACK(OnWindowObjectCleared), extension);
}
