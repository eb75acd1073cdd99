// libcurl through the functions that load it at their first use: nothing
// before the first call, then real transfers with options of every kind.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/testsupport/pageserver.h"

namespace {

// Searches the process's own memory map, so it reports what the loader has really mapped, whoever
// asked for it.
bool LibcurlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libcurl") != std::string::npos) return true;
    return false;
}

// libcurl takes any count other than size * n as a failed write and ends the transfer, so the
// whole piece is appended and its full size returned.
size_t Collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

struct Result {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    // libcurl also reports -1 for an unknown length, so a value never filled in cannot pass for an
    // empty page.
    curl_off_t length = -1;
};

// One transfer on the multi interface, as the program drives its own.
Result Fetch(const std::string& url, bool headOnly, curl_off_t cap) {
    Result r;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    EXPECT_TRUE(easy && multi);
    if (!easy || !multi) return r;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());                  // text
    curl_easy_setopt(easy, CURLOPT_NOBODY, headOnly ? 1L : 0L);        // number
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);           // function
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r.body);                // pointer
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, cap);            // 64-bit size
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 20000L);
    curl_multi_add_handle(multi, easy);
    // curl_multi_perform does not wait, so the poll sleeps up to 50 ms for activity between turns.
    // running falls to 0 once the only transfer is over, whether it succeeded or failed.
    for (int running = 1; running;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (running) curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // The transfer's own result arrives only as a message; CURLM_OK above says nothing about it.
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
        if (m->msg == CURLMSG_DONE) r.code = m->data.result;
    // Both values live in the easy handle, so they are read before its cleanup.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r.length);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    return r;
}

TEST(CurlOnDemand, TheLibraryLoadsAtTheFirstCallAndCarriesEveryKindOfOption) {
    // Holds only while nothing earlier in the process has called libcurl, so this check must stay
    // ahead of curl_global_init.
    EXPECT_FALSE(LibcurlMapped()) << "libcurl was loaded before anything asked for it";
    ASSERT_EQ(CURLE_OK, curl_global_init(CURL_GLOBAL_DEFAULT));
    EXPECT_TRUE(LibcurlMapped());

    testsupport::PageServer server;
    const std::string page(300, 'x');
    server.Add("page.html", page);

    Result whole = Fetch(server.Url("/page.html"), false, 1 << 20);
    EXPECT_EQ(CURLE_OK, whole.code);
    EXPECT_EQ(200, whole.status);
    EXPECT_EQ(page, whole.body);
    EXPECT_EQ(300, whole.length);

    Result head = Fetch(server.Url("/page.html"), true, 1 << 20);
    EXPECT_EQ(CURLE_OK, head.code);
    EXPECT_EQ(200, head.status);
    EXPECT_EQ("", head.body);

    // A size cap below the page's length refuses it: the 64-bit value
    // arrived as given.
    Result capped = Fetch(server.Url("/page.html"), false, 100);
    // The page announces 300 bytes against a cap of 100, so it is refused before Collect gets any
    // of the body.
    EXPECT_EQ(CURLE_FILESIZE_EXCEEDED, capped.code);
    EXPECT_EQ("", capped.body);

    Result missing = Fetch(server.Url("/none.html"), false, 1 << 20);
    // Without CURLOPT_FAILONERROR a 404 is a completed transfer for libcurl, and only the status
    // tells.
    EXPECT_EQ(CURLE_OK, missing.code);
    EXPECT_EQ(404, missing.status);

    EXPECT_STREQ("Timeout was reached", curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
}

TEST(CurlOnDemand, AddressPartsAndListsGoThroughToo) {
    CURLU* u = curl_url();
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(CURLUE_OK, curl_url_set(u, CURLUPART_URL, "http://Example.COM:8080/a/b?q=1", 0));
    char* host = nullptr;
    ASSERT_EQ(CURLUE_OK, curl_url_get(u, CURLUPART_HOST, &host, 0));
    // The host keeps the case it was written in. The string is libcurl's allocation and goes back
    // through curl_free.
    EXPECT_STREQ("Example.COM", host);
    curl_free(host);
    char* port = nullptr;
    ASSERT_EQ(CURLUE_OK, curl_url_get(u, CURLUPART_PORT, &port, 0));
    EXPECT_STREQ("8080", port);
    curl_free(port);
    char* none = nullptr;
    EXPECT_EQ(CURLUE_NO_FRAGMENT, curl_url_get(u, CURLUPART_FRAGMENT, &none, 0));
    EXPECT_EQ(nullptr, none);
    curl_url_cleanup(u);

    curl_slist* list = curl_slist_append(nullptr, "<a@example.org>");
    // Append returns the head of the list, so the second entry is reached through next.
    list = curl_slist_append(list, "<b@example.org>");
    ASSERT_NE(nullptr, list);
    ASSERT_NE(nullptr, list->next);
    EXPECT_STREQ("<b@example.org>", list->next->data);
    curl_slist_free_all(list);
}

}  // namespace
