/*
 * Checks two functions that take plain values and need no window or engine: one turns typed text
 * into an address, the other decides whether a connection counts as secure. Each test walks a
 * table of inputs with expected results, so a new rule needs only a new row. The rows share no
 * state and their order does not matter.
 */
#include "platform/webkit/address.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveTypedAddress, KnownSchemesStayPathsBecomeFileUrlsTheRestIsTheWeb) {
    struct Case {
        const char* typed;
        const char* address;
    };
    const Case cases[] = {
        {"http://example.com/", "http://example.com/"},
        {"https://x/", "https://x/"},
        {"HTTPS://X/", "HTTPS://X/"},
        {"File:///etc/hosts", "File:///etc/hosts"},
        {"about:blank", "about:blank"},
        {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
        {"javascript:void(0)", "javascript:void(0)"},
        {"JavaScript:alert(1)", "JavaScript:alert(1)"},
        {"/tmp/a b.html", "file:///tmp/a%20b.html"},
        {"/tmp/r\xc3\xa9sum\xc3\xa9#1?.html", "file:///tmp/r%C3%A9sum%C3%A9%231%3F.html"},
        {"/tmp/100%.html", "file:///tmp/100%25.html"},
        {"example.com", "http://example.com"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"127.0.0.1:8080/a.html", "http://127.0.0.1:8080/a.html"},
        {"www.example.com/a b", "http://www.example.com/a b"},
        {"  example.com \r\n", "http://example.com"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(webbrowser::ResolveTypedAddress(c.typed), c.address) << c.typed;
}

}  // namespace

#include "platform/webkit/tls.h"

namespace {

TEST(IsSecureConnection, OnlyAnHttpsDocumentWithACertificateAndNoErrorThatLoaded) {
    struct Case {
        const char* uri;
        bool certificate;
        unsigned errors;
        bool failed;
        bool secure;
    };
    // The first row is the secure baseline. Each refused row changes exactly one input of it, so a
    // failure points at the condition that broke.
    const Case cases[] = {
        {"https://127.0.0.1/", true, 0, false, true},
        {"HTTPS://host/a", true, 0, false, true},
        {"https://127.0.0.1/", false, 0, false, false},   // no certificate
        {"https://127.0.0.1/", true, 1, false, false},    // unknown issuer
        {"https://127.0.0.1/", true, 0x40, false, false}, // any other error
        {"https://127.0.0.1/", true, 0, true, false},     // the load failed
        {"http://127.0.0.1/", true, 0, false, false},
        {"file:///tmp/a.html", true, 0, false, false},
        {"about:blank", true, 0, false, false},
        {"", true, 0, false, false},
    };
    // A failed EXPECT lets the remaining rows run, and the streamed inputs identify the row.
    for (const Case& c : cases)
        EXPECT_EQ(webbrowser::IsSecureConnection(c.uri, c.certificate, c.errors, c.failed), c.secure)
            << c.uri << " " << c.certificate << " " << c.errors << " " << c.failed;
}

}  // namespace
