// The WebKit side of the GTK shell, shared by the files that serve, show and
// talk to the pages.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

// How a script message's reply handle is shared and let go, for Owned (owned.hpp).
struct ReplyRefs {
  static void ref(WebKitScriptMessageReply* r) { webkit_script_message_reply_ref(r); }
  static void unref(WebKitScriptMessageReply* r) { webkit_script_message_reply_unref(r); }
};

// The one web context of every page window: our page scheme registered, the
// sandbox on. Created on first use (UI thread).
WebKitWebContext* page_context(App& app);

// Connects the page bridge's message handler to a view's content manager.
void connect_page_bridge(App& app, WebKitUserContentManager* ucm, const std::string& label);

// Sends `envelope` as the reply `r` (of a message in context `ctx`) to the
// page of window `label`, after every reply given before it to that window;
// `sent` runs once it has gone (page_replies.cpp).
void send_page_reply(App& app, const std::string& label, WebKitScriptMessageReply* r, JSCContext* ctx,
                     std::string envelope, std::function<void()> sent = {});

// The view of a window, or null.
WebKitWebView* view_of(App& app, const std::string& label);

// With PELK_TRACE_PAGES set, prints when each page has loaded and when it has
// first been painted, and each command a page sends (page_trace.cpp).
bool tracing_pages();
void trace_mark(const std::string& label, const std::string& what);
// A mark of something that happened at `time` (wall-clock microseconds), as a
// page's own steps told afterwards.
void trace_mark_at(const std::string& label, const std::string& what, long long time);
void trace_page_load(App& app, WebKitWebView* view, const std::string& label);
// Prints "drawn:<command>" once the page has drawn what a command answered.
void trace_answered(WebKitWebView* view, const std::string& label, const std::string& command);

}  // namespace pelk::shell
