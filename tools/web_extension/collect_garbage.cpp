// Loaded by WebKit into the web process. It gives the program's own pages one function,
// `norvuCollectGarbage()`, that asks for a full garbage collection once the page's current task is over.
//
// The engine collects when its heap has grown by enough since the last collection, never because the page
// went quiet, and has no call a page can make to ask for one: what a burst of the page's work left behind
// after its last collection is held for as long as the page stays idle (at 100,000 calls the web process
// stayed at 1.3 GB after a start where one collection brings it to 0.75 GB). The page asks once it is quiet.
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <JavaScriptCore/JavaScript.h>

#include <cstring>

namespace {

// The engine's own full, synchronous collection. It is not in the public headers: looked up, so that an
// engine without it leaves the page's function answering false rather than the library failing to load.
using CollectNow = void (*)(JSContextRef);

CollectNow collect_now() {
  static const CollectNow found =
      reinterpret_cast<CollectNow>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  return found;
}

constexpr const char* kFunction = "norvuCollectGarbage";
constexpr const char* kOwnScheme = "norvu-app:";

// One collection waits at a time; asking again meanwhile changes nothing.
JSGlobalContextRef g_waiting = nullptr;

gboolean collect_waiting(gpointer) {
  JSGlobalContextRef context = g_waiting;
  g_waiting = nullptr;
  if (context != nullptr) {
    collect_now()(context);
    JSGlobalContextRelease(context);
  }
  return G_SOURCE_REMOVE;
}

JSValueRef ask_for_collection(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  if (collect_now() == nullptr) return JSValueMakeBoolean(context, false);
  if (g_waiting == nullptr) {
    g_waiting = JSGlobalContextRetain(JSContextGetGlobalContext(context));
    // After the page's task: nothing the page holds on its stack then is kept alive by the collection.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, collect_waiting, nullptr, nullptr);
  }
  return JSValueMakeBoolean(context, true);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!webkit_frame_is_main_frame(frame) || uri == nullptr ||
      std::strncmp(uri, kOwnScheme, std::strlen(kOwnScheme)) != 0)
    return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context == nullptr) return;
  JSStringRef name = JSStringCreateWithUTF8CString(kFunction);
  JSObjectRef function = JSObjectMakeFunctionWithCallback(context, name, ask_for_collection);
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), name, function,
                      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete,
                      nullptr);
  JSStringRelease(name);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
