#include "shared/errorbox_testing.h"

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <wx/app.h>

#include <chrono>
#include <cstdlib>

#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"

namespace companiontesting {
namespace {

int Regsvr(const std::string& args) {
    const std::string cmd = (testsupport::BinDir() / "regsvr").string() + " " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RegisteredModule::RegisteredModule(std::filesystem::path module) : module_(std::move(module)) {
    ok_ = Regsvr(module_.string()) == 0;
}

RegisteredModule::~RegisteredModule() {
    if (ok_) Regsvr("-u " + module_.string());
}

void StartToolkit() { testsupport::EnsureWxApp(); }

void RunEventsFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        g_usleep(2000);
    } while (std::chrono::steady_clock::now() < end);
}

MessageBoxScript::MessageBoxScript() { source_ = g_timeout_add(20, &MessageBoxScript::Poll, this); }

MessageBoxScript::~MessageBoxScript() {
    if (source_) g_source_remove(source_);
}

int MessageBoxScript::Poll(void* data) {
    auto* self = static_cast<MessageBoxScript*>(data);
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (!GTK_IS_MESSAGE_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
        SeenBox box;
        const char* title = gtk_window_get_title(GTK_WINDOW(w));
        box.title = title ? title : "";
        gchar* text = nullptr;
        GtkMessageType type = GTK_MESSAGE_OTHER;
        g_object_get(w, "text", &text, "message-type", &type, nullptr);
        box.text = text ? text : "";
        g_free(text);
        box.errorIcon = type == GTK_MESSAGE_ERROR;
        self->seen_.push_back(box);
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
    }
    g_list_free(all);
    return G_SOURCE_CONTINUE;
}

}  // namespace companiontesting
