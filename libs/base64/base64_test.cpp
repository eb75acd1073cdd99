/*
 * Tests the Base64 code at two levels. The codec tests call base64::Encode and base64::Decode
 * directly and check them against fixed pairs, the output of the base64 command, the line-break
 * rule and input with stray characters. The object tests load the built module, create its object
 * by name and go through late-bound calls, as an outside caller would, including files and the
 * reported duration. They need the base64 command on the path and BASE64_MODULE set in the
 * environment.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "libs/base64/base64codec.h"
#include "platform/com/com.h"
#include "platform/testsupport/testsupport.h"
#include "shared/errorbox_testing.h"

namespace {

std::string AsText(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// The lengths 0 to 6 cover each remainder of a division by 3: "foo" needs no padding, "foob"
// leaves one byte and gets "==", "fooba" leaves two and gets "=".
TEST(Base64Codec, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(coded, base64::Encode(plain)) << plain;
        EXPECT_EQ(plain, AsText(base64::Decode(coded))) << coded;
    }
}

// The reference tool's output with CR LF line ends and no final line end.
std::string Reference(const std::filesystem::path& file) {
    std::string cmd = "base64 -w 76 '" + file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    // The tool ends its output with one line feed, which Encode does not write.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    std::string crlf;
    for (char ch : out) {
        // Puts a CR before each LF, because Encode separates lines with CR LF.
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    return crlf;
}

TEST(Base64Codec, MatchesTheReferenceToolOnRandomData) {
    testsupport::TempDir dir;
    // A fixed seed, so a failing length fails again with the same bytes.
    std::mt19937 rng(4648);
    // 0 to 160 takes in every remainder by 3 and the line ends at 57 and 114 bytes; 227 to 229
    // surround the end of the fourth line, 4 * 57 = 228.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 160; ++n) lengths.push_back(n);
    // The last is large enough for the coder's large-page path.
    for (std::size_t n : {227u, 228u, 229u, 1000u, 4096u, 65537u, (9u << 20) + 1}) lengths.push_back(n);
    for (std::size_t n : lengths) {
        std::string data(n, '\0');
        for (auto& ch : data) ch = static_cast<char>(rng());
        const auto file = dir / "data.bin";
        ASSERT_TRUE(testsupport::WriteFile(file, data));
        const std::string coded = base64::Encode(data);
        // ASSERT stops at the first bad length, which keeps one fault from printing hundreds of
        // long strings.
        ASSERT_EQ(Reference(file), coded) << "length " << n;
        ASSERT_EQ(data, AsText(base64::Decode(coded))) << "length " << n;
    }
}

TEST(Base64Codec, LineBreaksOnlyBetweenFullLines) {
    // 57 bytes are 19 groups of three and give 19 * 4 = 76 characters, one full line. Zero bytes
    // encode as 'A', so the expected text is easy to write. A full last line gets no break after
    // it.
    const std::string line(76, 'A');
    EXPECT_EQ(line, base64::Encode(std::string(57, '\0')));
    EXPECT_EQ(line + "\r\nAAA=", base64::Encode(std::string(59, '\0')));
    EXPECT_EQ(line + "\r\nAA==", base64::Encode(std::string(58, '\0')));
}

// Characters outside the alphabet are dropped before grouping, and '=' does not end the input. In
// "Zm9vY" the last character holds 6 bits, too few for a byte, so it yields nothing.
TEST(Base64Codec, DecodeSkipsWhatIsNotInTheAlphabet) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},        // line break
        {"Zm9v\nYmFy\n", "foobar"},        // bare line feeds
        {"Zm9vYg", "foob"},                // no padding
        {"Zm9vYmE", "fooba"},
        {"Zm9vYg==\r\n", "foob"},
        {" Zm9v\tYm*Fy!", "foobar"},       // blanks and stray characters
        {"Zm=9v", "foo"},                  // padding inside
        {"Zm9vY", "foo"},                  // a lone last character carries no byte
        {"", ""},
        {"\r\n==", ""},
    };
    for (const auto& [coded, plain] : cases) EXPECT_EQ(plain, AsText(base64::Decode(coded))) << coded;
}

// gtest builds a new fixture for each test, so each one starts with a fresh object on which no
// call has been timed.
class Base64Object : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(reg_.ok());
        ASSERT_EQ(S_OK, com::CreateObject("Base64Lib.Base64", &obj_));
    }
    // Uses EXPECT because gtest's ASSERT macros work only in functions returning void; a failed
    // call is recorded and the test goes on.
    std::string Call(const std::string& name, std::vector<Variant> args) {
        Variant r;
        EXPECT_EQ(S_OK, com::CallMethod(obj_.get(), name, std::move(args), &r)) << name;
        return r.asString();
    }
    double LastCount() {
        Variant r;
        EXPECT_EQ(S_OK, com::GetProperty(obj_.get(), "LastCount", &r));
        return r.asR8(-1);
    }
    // Declared before obj_, so that obj_ is destroyed first and the object is released while the
    // registration still stands.
    companiontesting::RegisteredModule reg_{std::getenv("BASE64_MODULE")};
    ComPtr<IDispatch> obj_;
};

TEST_F(Base64Object, EncodesAndDecodesStringsAndArrays) {
    EXPECT_EQ(0.0, LastCount());
    EXPECT_EQ("dXOdmcazLCVlf29zKA==", Call("Encode", {Variant("user:password")}));
    // The bits of 00 FF 10 split into the sixes 0, 15, 60 and 16, which are A, P, 8 and Q.
    EXPECT_EQ("AP8Q", Call("EncodeArr", {Variant(std::vector<std::uint8_t>{0x00, 0xFF, 0x10})}));
    EXPECT_EQ("user:password", Call("Decode", {Variant("dXNlcjpw\r\nYXNzd29yZA")}));

    Variant r;
    // Called directly because Call returns a string, and here the byte array itself is checked.
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "DecodeArr", {Variant("AP8Q")}, &r));
    EXPECT_EQ((std::vector<std::uint8_t>{0x00, 0xFF, 0x10}), r.bytes());

    // Empty input gives empty output everywhere.
    EXPECT_EQ("", Call("Encode", {Variant("")}));
    EXPECT_EQ("", Call("EncodeArr", {Variant(std::vector<std::uint8_t>{})}));
    EXPECT_EQ("", Call("Decode", {Variant("")}));
    ASSERT_EQ(S_OK, com::CallMethod(obj_.get(), "DecodeArr", {Variant("")}, &r));
    // Empty input must still give a byte array with no elements, not a Variant of another type.
    EXPECT_EQ(VT_ARRAY | VT_UI1, r.vt());
    EXPECT_TRUE(r.bytes().empty());

    // A large call takes measurable time, reported in seconds.
    Call("Encode", {Variant(std::string(16 << 20, 'x'))});
    EXPECT_GT(LastCount(), 0.0);
    // Also catches a duration left in milliseconds once the call takes longer than 60 ms.
    EXPECT_LT(LastCount(), 60.0);
}

TEST_F(Base64Object, FilesInAndOut) {
    testsupport::TempDir dir;
    // The space after \x03 matters: a hex escape takes every hex digit that follows, so a 'b'
    // right behind it would become part of the number.
    const std::string data = "\x01\x02\x03 binary \xff\xfe";
    ASSERT_TRUE(testsupport::WriteFile(dir / "in.bin", data));
    const std::string coded = Call("EncodeFromFile", {Variant((dir / "in.bin").string())});
    EXPECT_EQ(base64::Encode(data), coded);
    // No path, a missing file and a directory: each fails the regular-file check and gives an
    // empty string.
    for (const std::string& none : {std::string(), (dir / "missing").string(), dir.path().string()})
        EXPECT_EQ("", Call("EncodeFromFile", {Variant(none)})) << none;
    ASSERT_TRUE(testsupport::WriteFile(dir / "empty.bin", ""));
    EXPECT_EQ("", Call("EncodeFromFile", {Variant((dir / "empty.bin").string())}));

    // An older, longer file keeps no tail after a shorter decode.
    const auto out = dir / "out.bin";
    ASSERT_TRUE(testsupport::WriteFile(out, std::string(500, 'z')));
    Call("DecodeToFile", {Variant(coded), Variant(out.string())});
    EXPECT_EQ(data, testsupport::ReadFile(out));
    // Nothing is decoded and nothing written, yet opening with O_TRUNC still empties the file.
    Call("DecodeToFile", {Variant(""), Variant(out.string())});
    EXPECT_EQ("", testsupport::ReadFile(out));

    // A file that cannot be opened is left alone without an error, and the
    // duration of the last completed call stays.
    const double before = LastCount();
    Variant r;
    EXPECT_EQ(S_OK, com::CallMethod(obj_.get(), "DecodeToFile", {Variant(coded), Variant((dir / "no/such/f").string())}, &r));
    // Exact comparison is right here, as the stored value must not have been written at all.
    EXPECT_EQ(before, LastCount());
    // O_CREAT makes the file but not its parent folders.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

}  // namespace
