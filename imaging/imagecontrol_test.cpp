// ImageControl from another binary of the process: registered with regsvr,
// created by ProgID and driven only by late binding by name.
#include <sys/wait.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "imaging/devicecontext.h"
#include "platform/com/com.h"
#include "platform/imageload/imageload.h"
#include "platform/testsupport/testsupport.h"
#include "platform/testsupport/wxtest.h"

namespace {

// Runs once before the tests. The controls are created by ProgID, so the modules have to be
// registered first, and wxWidgets has to be up before any bitmap or window is made.
class Env : public ::testing::Environment {
public:
    void SetUp() override {
        testsupport::EnsureWxApp();
        std::string module = (testsupport::BinDir() / "Pictorn.so").string();
        // PICTORN_CLIENT must be set to the path of the client module that EveryMethodByName
        // creates.
        for (std::string m : {module, std::string(std::getenv("PICTORN_CLIENT"))}) {
            std::string cmd = (testsupport::BinDir() / "regsvr").string() + " " + m + " >/dev/null 2>&1";
            // The value is a wait status and not an exit code, so WEXITSTATUS counts only after
            // WIFEXITED. The tool's output is discarded, which is why a failure prints the
            // command.
            int status = std::system(cmd.c_str());
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
        }
    }
};
// The initializer runs before main, so the environment is in place when the tests start.
// googletest takes ownership of the object.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

ComPtr<IDispatch> NewControl() {
    ComPtr<IDispatch> d;
    // A fatal assertion cannot be used in a function that returns a value, so a failed creation is
    // reported and the test carries on.
    EXPECT_EQ(com::CreateObject("ImageControl.ImageControl", &d), S_OK);
    return d;
}

// For calls without outputs; the HRESULT is all that comes back.
HRESULT Call(IDispatch* d, const std::string& name, std::vector<Variant> args = {}) {
    return com::CallMethod(d, name, std::move(args));
}

// Calls a method whose arguments from `first` on are outputs; answers them.
std::vector<int> Outputs(IDispatch* d, const std::string& name, std::vector<Variant> in, int n, HRESULT* hr = nullptr) {
    // The vector gets its full size at once because the arguments refer to its elements; growing
    // it later would move them. The -999 shows which outputs the method never wrote.
    std::vector<Variant> cells(n, Variant(std::int32_t{-999}));
    std::vector<Variant> args = std::move(in);
    for (auto& c : cells) args.push_back(Variant::ByRef(&c));
    HRESULT r = com::CallMethodRef(d, name, args);
    if (hr) *hr = r;
    std::vector<int> out;
    for (auto& c : cells) out.push_back(c.asI4());
    return out;
}
int Out1(IDispatch* d, const std::string& name, HRESULT* hr = nullptr) { return Outputs(d, name, {}, 1, hr)[0]; }

}  // namespace

// The name with a version and the one without must lead to the same class.
TEST(ImageControl, RegisteredUnderBothProgIds) {
    CLSID a{}, b{};
    ASSERT_EQ(CLSIDFromProgID("ImageControl.ImageControl", &a), S_OK);
    ASSERT_EQ(CLSIDFromProgID("ImageControl.ImageControl.1", &b), S_OK);
    EXPECT_EQ(GuidToString(a), "{911EB92E-8BE0-11D1-B07C-0060083CFB2D}");
    EXPECT_EQ(GuidToString(b), GuidToString(a));
}

// Separates two empty states: no image object at all, where Draw gives -1, and an image object
// left by a failed load, where Draw gives S_OK and GetLastError tells the reason.
TEST(ImageControl, FreshObjectAndFailedLoad) {
    auto d = NewControl();
    EXPECT_EQ(Call(d.get(), "Draw", {std::int32_t{0}}), -1);
    // Starts as something other than S_OK, so the check below proves that the call set it.
    HRESULT hr = 1;
    EXPECT_EQ(Out1(d.get(), "IsLoaded", &hr), 0);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(Out1(d.get(), "GetImageObject"), 0);
    // -999 coming back means that the output was left alone along with the -1 result.
    EXPECT_EQ(Out1(d.get(), "GetWidth", &hr), -999);
    EXPECT_EQ(hr, -1);

    testsupport::TempDir dir;
    // GetFileInfo needs no image object.
    std::string tga = (dir / "info.tga").string();
    auto maker = NewControl();
    Call(maker.get(), "Create", {std::int32_t{7}, std::int32_t{3}, std::int32_t{1}, std::int32_t{8}, std::int32_t{0}});
    Call(maker.get(), "SaveAs", {tga});
    // d still has no image object here. The values are width, height, planes, bits and colours,
    // and 8 bits give 256 colours.
    EXPECT_EQ(Outputs(d.get(), "GetFileInfo", {tga}, 5, &hr), (std::vector<int>{7, 3, 1, 8, 256}));
    EXPECT_EQ(hr, S_OK);
    std::string missing = (dir / "missing.bmp").string();
    EXPECT_EQ(Call(d.get(), "Load", {missing}), S_OK);
    EXPECT_EQ(Out1(d.get(), "IsLoaded"), 0);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), imageload::kErrOpen);
    EXPECT_EQ(Call(d.get(), "Draw", {std::int32_t{0}}), S_OK);  // an image object, no picture

    // A 299-character name is used whole; 300 is refused.
    // Built of folders short enough for any file system, whatever the temp root.
    std::string longName = dir.path().string();
    // Each round adds 101 characters and runs while a slash, 100 letters and ".bmp" would still
    // fall short of 299. From a root of 20 characters the path grows to 121 and 222, then 222 +
    // 105 = 327 ends the loop.
    while (longName.size() + 1 + 100 + 4 < 299) {
        longName += "/" + std::string(100, 'd');
        std::filesystem::create_directory(longName);
    }
    // Fills up to exactly 299: after 222 characters, a slash, 72 letters and the 4 of ".bmp".
    longName += "/" + std::string(299 - longName.size() - 1 - 4, 'n') + ".bmp";
    ASSERT_EQ(longName.size(), 299u);
    EXPECT_EQ(Call(d.get(), "Create", {std::int32_t{2}, std::int32_t{2}, std::int32_t{1}, std::int32_t{24}, std::int32_t{0}}), S_OK);
    EXPECT_EQ(Call(d.get(), "SaveAs", {longName}), S_OK);
    EXPECT_TRUE(std::filesystem::exists(longName));
    // One character more makes 300, and Load returns before it touches the image.
    EXPECT_EQ(Call(d.get(), "Load", {longName + "x"}), S_OK);
    EXPECT_EQ(Out1(d.get(), "IsLoaded"), 1);  // refused: the picture stays
}

// Every method of the object by name, on a live picture.
TEST(ImageControl, EveryMethodByName) {
    auto d = NewControl();
    auto* p = d.get();
    testsupport::TempDir dir;
    using I = std::int32_t;
    std::string file = (dir / "pic.bmp").string();
    wxBitmap bmp(200, 200, 24);
    wxMemoryDC mdc(bmp);
    mdc.SetBackground(*wxWHITE_BRUSH);
    mdc.Clear();
    // Gives the number under which the control finds mdc, since a late-bound call cannot pass the
    // wxDC itself.
    imaging::DcHandle hdc(mdc);
    // Supplies the window handle that the client receives; the frame is never shown.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "target", wxDefaultPosition, wxSize(64, 48));
    I hwnd = imaging::WindowHandle(frame);
    auto other = NewControl();
    ASSERT_EQ(Call(other.get(), "Create", {I{4}, I{4}, I{1}, I{24}, I{0x0000FF}}), S_OK);
    // The handle is good as long as other keeps this image, so other has to live until the client
    // is done.
    I otherHandle = Out1(other.get(), "GetImageObject");
    ASSERT_NE(otherHandle, 0);

    // A second module drives every method by name.
    ComPtr<IDispatch> client;
    ASSERT_EQ(com::CreateObject("PictornClient.Client", &client), S_OK);
    Variant failures;
    ASSERT_EQ(com::CallMethod(client.get(), "Exercise", {Variant(p), Variant(dir.path().string()), Variant(I{hdc}),
                                                          Variant(hwnd), Variant(otherHandle)}, &failures), S_OK);
    // The client reports its findings as one text, which the assertion prints if there are any.
    EXPECT_EQ(failures.asString(), "");
    // The scanned page replaced the image object.
    EXPECT_EQ(Out1(p, "IsLoaded"), 1);
    EXPECT_GT(Out1(p, "GetWidth"), 10);

    std::vector<int> info = Outputs(p, "GetImageInfo", {}, 5);
    // Index 3 holds the bits per pixel, after width, height and planes.
    EXPECT_EQ(info[3], 24);
    EXPECT_EQ(Out1(p, "GetNumBits"), 24);
    EXPECT_EQ(Out1(p, "GetNumPlanes"), 1);
    EXPECT_EQ(Out1(p, "GetHeight"), info[1]);
    // The client wrote pic.bmp during Exercise, so these numbers describe its 40 by 30 picture and
    // not the one p holds now.
    std::vector<int> fi = Outputs(p, "GetFileInfo", {file}, 5);
    EXPECT_EQ((std::vector<int>{fi[0], fi[1], fi[3]}), (std::vector<int>{40, 30, 24}));
    // Pure blue lies at 240 degrees with full saturation and value; the next line goes the other
    // way with green at 120.
    EXPECT_EQ(Outputs(p, "RGB2HSV", {I{0}, I{0}, I{255}}, 3), (std::vector<int>{240, 100, 100}));
    EXPECT_EQ(Outputs(p, "HSV2RGB", {I{120}, I{100}, I{100}}, 3), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(Outputs(p, "SplitRGB", {I{0x00332211}}, 3), (std::vector<int>{0x11, 0x22, 0x33}));
    // The type is read from the file the client left, whose extension does not name a format.
    EXPECT_EQ(imageload::FileType((dir / "pic.out").string().c_str()), imageload::kTypeTiff);
    // wxWidgets deletes a top-level window through Destroy, not through delete.
    frame->Destroy();
}

TEST(ImageControl, DrawPositionsInTwipsAndCopiesBetweenObjects) {
    auto d = NewControl();
    using I = std::int32_t;
    wxBitmap bmp(300, 300, 24);
    wxMemoryDC mdc(bmp);
    mdc.SetBackground(*wxWHITE_BRUSH);
    mdc.Clear();
    imaging::DcHandle hdc(mdc);
    ASSERT_EQ(Call(d.get(), "Create", {I{2}, I{2}, I{1}, I{24}, I{0x000000FF}}), S_OK);
    // 1440 twips are one inch, so the red square starts at the pixel equal to the resolution, (96,
    // 96) at 96 per inch.
    ASSERT_EQ(Call(d.get(), "DrawAt", {I{hdc}, I{1440}, I{1440}}), S_OK);
    // Replaces the image after drawing; the red already on the bitmap must not depend on it.
    ASSERT_EQ(Call(d.get(), "Create", {I{2}, I{2}, I{1}, I{24}, I{0x0000FF00}}), S_OK);
    int ppi = mdc.GetPPI().x;
    // The bitmap is taken out of the context before it is read, and the resolution is fetched
    // before that.
    mdc.SelectObject(wxNullBitmap);
    wxImage img = bmp.ConvertToImage();
    EXPECT_EQ(img.GetRed(ppi, ppi), 255);
    // White also has a red value of 255, so it is green that tells the square from the background:
    // 0 inside it and 255 one pixel to the left.
    EXPECT_EQ(img.GetGreen(ppi, ppi), 0);
    EXPECT_EQ(img.GetRed(ppi - 1, ppi), 255 /* white */);
    EXPECT_EQ(img.GetGreen(ppi - 1, ppi), 255);

    // Scale and Stretch give the same picture; CloneFromIO of one's own handle is a copy.
    auto a = NewControl(), b = NewControl();
    for (auto* c : {a.get(), b.get()}) {
        Call(c, "Create", {I{9}, I{7}, I{1}, I{24}, I{0x00102030}});
        // A white corner on an odd-sized picture gives the two scaling methods something to differ
        // on; a plain colour would match whatever they did.
        Call(c, "DrawRect", {I{0}, I{0}, I{3}, I{2}, I{0x00FFFFFF}});
    }
    Call(a.get(), "Scale", {I{5}, I{4}});
    Call(b.get(), "Stretch", {I{5}, I{4}});
    testsupport::TempDir dir;
    Call(a.get(), "SaveAs", {(dir / "a.bmp").string()});
    Call(b.get(), "SaveAs", {(dir / "b.bmp").string()});
    EXPECT_EQ(testsupport::ReadFile(dir / "a.bmp"), testsupport::ReadFile(dir / "b.bmp"));
    int own = Out1(a.get(), "GetImageObject");
    // The source is the very image that gets replaced. The width of 5 shows that the content
    // survived, and the changed handle shows that the object is new.
    ASSERT_EQ(Call(a.get(), "CloneFromIO", {I{own}}), S_OK);
    EXPECT_EQ(Out1(a.get(), "GetWidth"), 5);
    EXPECT_NE(Out1(a.get(), "GetImageObject"), own);
}

// Covers both ways a handle dies, by a new image in the same control and by release of the
// control, along with numbers that were never handed out.
TEST(ImageControl, FreedOrUnknownHandlesAreRefused) {
    using I = std::int32_t;
    auto target = NewControl();
    ASSERT_EQ(Call(target.get(), "Create", {I{4}, I{4}, I{1}, I{24}, I{0x00010203}}), S_OK);
    int stale;
    {
        auto src = NewControl();
        Call(src.get(), "Create", {I{4}, I{4}, I{1}, I{24}, I{0x00FFFFFF}});
        // Must be read before the second Create, which drops the image it names.
        stale = Out1(src.get(), "GetImageObject");
        // a new image object frees the old one
        Call(src.get(), "Create", {I{4}, I{4}, I{1}, I{24}, I{0x00FFFFFF}});
        EXPECT_NE(Out1(src.get(), "GetImageObject"), stale);
    }
    testsupport::TempDir dir;
    Call(target.get(), "SaveAs", {(dir / "before.bmp").string()});
    for (int handle : {stale, 123456, -7}) {
        EXPECT_EQ(Call(target.get(), "Blit", {I{handle}, I{0}, I{0}}), S_OK);
        // -201 is what kErrNoPicture looks like to the caller. The call itself answers S_OK, so
        // the refusal shows up here alone.
        EXPECT_EQ(Out1(target.get(), "GetLastError"), -201) << handle;
        EXPECT_EQ(Call(target.get(), "BlitBlended", {I{handle}, I{0}, I{0}, I{50}}), S_OK);
    }
    Call(target.get(), "SaveAs", {(dir / "after.bmp").string()});
    // Equal files prove that the refused blits changed no pixel.
    EXPECT_EQ(testsupport::ReadFile(dir / "before.bmp"), testsupport::ReadFile(dir / "after.bmp"));
    // A released object's handle too.
    int released;
    {
        auto gone = NewControl();
        Call(gone.get(), "Create", {I{2}, I{2}, I{1}, I{24}, I{0}});
        // The control is released at the closing brace, and its destructor takes the handle out of
        // the registry.
        released = Out1(gone.get(), "GetImageObject");
    }
    EXPECT_EQ(Call(target.get(), "BlitMasked", {I{released}, I{0}, I{0}}), S_OK);
    EXPECT_EQ(Out1(target.get(), "GetLastError"), -201);
    EXPECT_EQ(Call(target.get(), "CloneFromIO", {I{released}}), S_OK);
    // Unlike the blits, CloneFromIO replaces the target's image even when the handle is dead, so
    // the picture is gone.
    EXPECT_EQ(Out1(target.get(), "IsLoaded"), 0);
}

TEST(ImageControl, SaveFailuresAndSharpenMatrix) {
    using I = std::int32_t;
    auto d = NewControl();
    // The matrix may be set before there is any picture, and it stays.
    EXPECT_EQ(Call(d.get(), "SetSharpenMatrix", {I{1}, I{0}, I{0}, I{0}, I{0}, I{0}, I{0}, I{0}, I{0}}), S_OK);
    Call(d.get(), "Create", {I{5}, I{5}, I{1}, I{24}, I{0x00646464}});
    // The picture is grey 100 (0x64) with one pixel of 60 (0x3C) at column 1, row 3.
    Call(d.get(), "SetPixel", {I{1}, I{3}, I{0x003C3C3C}});
    Call(d.get(), "Sharpen");
    testsupport::TempDir dir;
    Call(d.get(), "SaveAs", {(dir / "s.bmp").string()});
    // the weight sits on the row below, left: pixel (2,2) took (1,3)'s 60
    auto probe = NewControl();
    Call(probe.get(), "Load", {(dir / "s.bmp").string()});
    // Cuts the picture down so that the pixel from (2,2) comes first in the saved file.
    Call(probe.get(), "Crop", {I{2}, I{2}, I{2}, I{2}});
    Call(probe.get(), "SaveAs", {(dir / "p.bmp").string()});
    std::string px = testsupport::ReadFile(dir / "p.bmp");
    ASSERT_GE(px.size(), 57u);
    // The pixels of a 24-bit BMP start after 14 + 40 = 54 bytes of headers, and one pixel takes
    // three more, hence the 57 above. The pixel is grey, so the order of its colour bytes does not
    // matter.
    EXPECT_EQ(static_cast<unsigned char>(px[54]), 60);

    EXPECT_EQ(Call(d.get(), "SaveAsType", {(dir / "x.bmp").string(), I{9}}), S_OK);
    // A type that is not accepted gives -200 and leaves no file, which differs from the write
    // error for a missing folder below.
    EXPECT_EQ(Out1(d.get(), "GetLastError"), -200);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
    EXPECT_EQ(Call(d.get(), "SaveAs", {(dir / "no_such_dir" / "x.bmp").string()}), S_OK);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), imageload::kErrWrite);
    // Names past the limits are refused: nothing written, and the error says so.
    const std::string longName = (dir / std::string(500, 'n')).string();
    Call(d.get(), "Create", {I{5}, I{5}, I{1}, I{24}, I{0}});
    ASSERT_EQ(Out1(d.get(), "GetLastError"), 0);
    EXPECT_EQ(Call(d.get(), "SaveAs", {longName}), S_OK);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), imageload::kErrWrite);
    // A new image starts with a clean last error; without this the check below could pass on the
    // error left by SaveAs.
    Call(d.get(), "Create", {I{5}, I{5}, I{1}, I{24}, I{0}});
    // 300 letters are enough here, because SaveAsType stops at 299.
    EXPECT_EQ(Call(d.get(), "SaveAsType", {(dir / std::string(300, 'n')).string(), I{1}}), S_OK);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), imageload::kErrWrite);
}

TEST(ImageControl, FaxMethodsAnswerByNameWithTheirIds) {
    auto d = NewControl();
    ASSERT_TRUE(d);
    const char* names[] = {"SetFaxClass",        "AbortFax",          "SetFaxErrorCorrection", "SetFaxFilename",
                           "SetLocalFaxId",      "SetFaxLogFile",     "SetFaxConnectSpeed",    "SetFaxPhoneNumber",
                           "SetFaxCommPort",     "SetFaxImmediateAnswer", "SetFax2D",          "SetFaxVerbose",
                           "SendFax",            "ReceiveFax"};
    // The names are listed in id order and fill 56 to 69, the gap in the control's own numbering.
    // A name inserted in the middle would shift the ids after it.
    DISPID want = 56;
    for (const char* name : names) {
        DISPID id = 0;
        EXPECT_EQ(d->GetIDsOfNames(name, &id), S_OK) << name;
        EXPECT_EQ(id, want++) << name;
    }
    // The fax methods answer S_OK on a control that has no image object.
    EXPECT_EQ(Call(d.get(), "SetFaxClass", {Variant(2)}), S_OK);
    EXPECT_EQ(Call(d.get(), "AbortFax"), S_OK);
    // A dial string with a command separator starts nothing.
    EXPECT_EQ(Call(d.get(), "SendFax", {Variant(0), Variant("555;ATH"), Variant(""), Variant(""), Variant("")}), S_OK);
}

// A .BMP file handed over as bytes gives the picture the file gives; cut
// bytes or another format leave the error and load nothing.
TEST(ImageControl, LoadBytesReadsAWholeBmpFromMemory) {
    using I = std::int32_t;
    testsupport::TempDir dir;
    auto maker = NewControl();
    // A width of 37 makes rows of 111 bytes, which BMP pads to 112, so a mistake with the padding
    // would shift the picture.
    ASSERT_EQ(Call(maker.get(), "Create", {I{37}, I{11}, I{1}, I{24}, I{0x00336699}}), S_OK);
    Call(maker.get(), "DrawRect", {I{3}, I{2}, I{20}, I{8}, I{0x00FF0000}});
    // Marks the last column and row, where a wrong row length or a lost row would show.
    Call(maker.get(), "SetPixel", {I{36}, I{10}, I{0x0000FF00}});
    const std::string file = (dir / "page.bmp").string();
    ASSERT_EQ(Call(maker.get(), "SaveAs", {file}), S_OK);
    const std::string data = testsupport::ReadFile(file);
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());

    auto d = NewControl();
    ASSERT_EQ(Call(d.get(), "LoadBytes", {Variant(bytes)}), S_OK);
    EXPECT_EQ(Out1(d.get(), "IsLoaded"), 1);
    EXPECT_EQ(Out1(d.get(), "GetWidth"), 37);
    EXPECT_EQ(Out1(d.get(), "GetHeight"), 11);
    EXPECT_EQ(Out1(d.get(), "GetNumBits"), 24);
    // The same picture as the file read from disk.
    auto fromFile = NewControl();
    ASSERT_EQ(Call(fromFile.get(), "Load", {file}), S_OK);
    ASSERT_EQ(Call(fromFile.get(), "SaveAs", {(dir / "disk.bmp").string()}), S_OK);
    ASSERT_EQ(Call(d.get(), "SaveAs", {(dir / "memory.bmp").string()}), S_OK);
    EXPECT_EQ(testsupport::ReadFile(dir / "memory.bmp"), testsupport::ReadFile(dir / "disk.bmp"));
    // Compares from the pixel data on, so the headers are left out of the comparison with the
    // first file.
    EXPECT_EQ(testsupport::ReadFile(dir / "memory.bmp").substr(54), data.substr(54));

    // Cut short: refused as damaged, nothing loaded.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 40);
    ASSERT_EQ(Call(d.get(), "LoadBytes", {Variant(cut)}), S_OK);
    // d held a good picture before this call; damaged BMP data costs it that picture.
    EXPECT_EQ(Out1(d.get(), "IsLoaded"), 0);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), imageload::kErrCorrupt);
    // A header whose size field is wrong.
    std::vector<std::uint8_t> bad = bytes;
    // Offset 14 is the low byte of the info header's size field, which is 40 in an intact file.
    bad[14] = 41;
    ASSERT_EQ(Call(d.get(), "LoadBytes", {Variant(bad)}), S_OK);
    EXPECT_EQ(Out1(d.get(), "IsLoaded"), 0);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), imageload::kErrCorrupt);

    // Another format's bytes are not read; the picture held stays.
    ASSERT_EQ(Call(d.get(), "LoadBytes", {Variant(bytes)}), S_OK);
    Call(maker.get(), "SaveAs", {(dir / "page.gif").string()});
    const std::string gif = testsupport::ReadFile(dir / "page.gif");
    ASSERT_EQ(Call(d.get(), "LoadBytes", {Variant(std::vector<std::uint8_t>(gif.begin(), gif.end()))}), S_OK);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), -200);
    // Here the old picture survives, in contrast to the damaged BMP above.
    EXPECT_EQ(Out1(d.get(), "IsLoaded"), 1);
    EXPECT_EQ(Out1(d.get(), "GetWidth"), 37);
    ASSERT_EQ(Call(d.get(), "LoadBytes", {Variant(std::vector<std::uint8_t>{})}), S_OK);
    EXPECT_EQ(Out1(d.get(), "GetLastError"), -200);
    // Not a byte array at all.
    EXPECT_EQ(Call(d.get(), "LoadBytes", {Variant(file)}), DISP_E_TYPEMISMATCH);

    // An array passed by reference is taken: the picture loads, the
    // caller's array is left empty.
    Variant held{std::vector<std::uint8_t>(bytes)};
    auto taker = NewControl();
    ASSERT_EQ(Call(taker.get(), "LoadBytes", {Variant::ByRef(&held)}), S_OK);
    EXPECT_EQ(Out1(taker.get(), "GetWidth"), 37);
    ASSERT_EQ(Call(taker.get(), "SaveAs", {(dir / "taken.bmp").string()}), S_OK);
    EXPECT_EQ(testsupport::ReadFile(dir / "taken.bmp"), testsupport::ReadFile(dir / "disk.bmp"));
    // LoadBytes moved the contents out through the reference, so a caller who still needs the
    // array must keep a copy.
    EXPECT_TRUE(held.bytes().empty());
}
