// libcurl, loaded at its first use. With its TLS, LDAP and Kerberos
// libraries it costs every start of the program some 17 ms, and nothing at
// start-up sends mail, asks for headers or fetches a site's icon.
//
// The program calls libcurl's functions by their own names; these
// definitions take their place and pass each call to the library once it
// is loaded. Without the library each fails as libcurl fails a call it
// cannot carry out, and the callers report it.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

void* Library() {
    static void* const handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <class F>
F Resolve(const char* name) {
    void* lib = Library();
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

// libcurl's entry of the same name, looked up once.
#define CURL_ENTRY(name) static const auto real = Resolve<decltype(&(name))>(#name)

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    CURL_ENTRY(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    CURL_ENTRY(curl_easy_strerror);
    return real ? real(code) : "The network library (libcurl) could not be loaded.";
}

CURL* curl_easy_init() {
    CURL_ENTRY(curl_easy_init);
    return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    CURL_ENTRY(curl_easy_cleanup);
    if (real) real(handle);
}

// The value's type follows from the option's number, as libcurl reads it.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    CURL_ENTRY(curl_easy_setopt);
    if (!real) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode r;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        r = real(handle, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        r = real(handle, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        r = real(handle, option, va_arg(ap, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        r = real(handle, option, va_arg(ap, curl_off_t));
    else
        r = real(handle, option, va_arg(ap, void*));
    va_end(ap);
    return r;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    CURL_ENTRY(curl_easy_getinfo);
    if (!real) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return real(handle, info, out);
}

CURLM* curl_multi_init() {
    CURL_ENTRY(curl_multi_init);
    return real ? real() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    CURL_ENTRY(curl_multi_cleanup);
    return real ? real(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    CURL_ENTRY(curl_multi_add_handle);
    return real ? real(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    CURL_ENTRY(curl_multi_remove_handle);
    return real ? real(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    CURL_ENTRY(curl_multi_perform);
    return real ? real(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
    CURL_ENTRY(curl_multi_poll);
    return real ? real(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    CURL_ENTRY(curl_multi_info_read);
    if (real) return real(multi, left);
    if (left) *left = 0;
    return nullptr;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    CURL_ENTRY(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    CURL_ENTRY(curl_slist_free_all);
    if (real) real(list);
}

void curl_free(void* p) {
    CURL_ENTRY(curl_free);
    if (real) real(p);
}

CURLU* curl_url() {
    CURL_ENTRY(curl_url);
    return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    CURL_ENTRY(curl_url_cleanup);
    if (real) real(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    CURL_ENTRY(curl_url_get);
    if (part) *part = nullptr;
    return real ? real(url, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    CURL_ENTRY(curl_url_set);
    return real ? real(url, what, part, flags) : CURLUE_BAD_HANDLE;
}

}  // extern "C"
