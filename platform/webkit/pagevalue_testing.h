/*
 * Evaluates a script expression in a view and returns its value as text. The engine answers
 * asynchronously, so the caller pumps events until the callback has filled the result and set its
 * flag.
 */
#pragma once
// For engine tests: what a page script answers, read in the page's own world.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/testsupport/wxtest.h"
#include "platform/webkit/webbrowser.h"

namespace webbrowser::testing {

inline std::string PageValue(WebKitWebView* view, const std::string& expression) {
    struct Result {
        bool done = false;
        std::string text;
    } r;
    // String() turns numbers, null and undefined into text too: 1+1 comes back as "2".
    webkit_web_view_evaluate_javascript(
        view, ("String(" + expression + ")").c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr)) {
                gchar* t = jsc_value_to_string(v);
                r->text = t;
                g_free(t);
                g_object_unref(v);
            } else {
                // A script that throws ends here, so a test sees this text instead of a value.
                r->text = "<error>";
            }
            r->done = true;
        },
        &r);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return r.done; }, 20000));
    return r.text;
}

inline std::string PageValue(WebBrowser* b, const std::string& expression) { return PageValue(b->View(), expression); }

}  // namespace webbrowser::testing
