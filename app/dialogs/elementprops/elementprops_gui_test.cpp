// The element properties window under a real display: what a page gives is
// shown as it is.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/dialogs/elementprops/frmProp.h"
#include "platform/testsupport/wxtest.h"

using namespace tabrelle;

namespace {

// Entry 0 goes to the name box, entries 1 to 7 to the row labels, 8 and 9 to the address and HTML
// boxes, so the "R&D" in second place is read back from values[0].
TEST(ElementProperties, PageValuesWithAnAmpersandShowItLiterally) {
    testsupport::EnsureWxApp();
    auto* owner = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 40), wxSize(800, 600));
    owner->Show();
    auto* f = new frmProp(owner);
    f->Loadvalues("R&D <a> element", {"name & more", "R&D", "&&", "a&b&c", "", "", "", "", "x&y", "<p>&amp;</p>"});
    // GetLabelText drops mnemonic markers: "R&D" set without escaping would read back as "RD".
    EXPECT_EQ("R&D <a> element", f->lblTitle->GetLabelText());
    EXPECT_EQ("R&D", f->values[0]->GetLabelText());
    EXPECT_EQ("&&", f->values[1]->GetLabelText());
    EXPECT_EQ("a&b&c", f->values[2]->GetLabelText());
    EXPECT_EQ("name & more", f->tbName->GetValue());
    EXPECT_EQ("x&y", f->tbValue->GetValue());
    f->Destroy();
    owner->Destroy();
}

}  // namespace
