/*
 * Shows the saved addresses in a list and lets the user add, delete or pick them. The book is
 * loaded first and Fill copies its entry names into the list box; clicks record an item in
 * focusItem_, which the info line and the delete menu work from, while OK goes by the list's own
 * selection. OK passes the picked text to the callback given to the constructor and leaves the
 * window open, so the owner has to call Unload. Unload ends the modal display but destroys
 * nothing; that too is left to the owner.
 */
#include "libs/mailer/frmAddressPicker.h"

#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/com/com.h"
#include "platform/winui/twips.h"
#include "shared/errorbox.h"

namespace mailer {
namespace {

wxPoint Pos(long left, long top) {
    return wxPoint(static_cast<int>(winui::TwipsToPixelsX(left)), static_cast<int>(winui::TwipsToPixelsY(top)));
}
wxSize Size(long width, long height) {
    return wxSize(static_cast<int>(winui::TwipsToPixelsX(width)), static_cast<int>(winui::TwipsToPixelsY(height)));
}

constexpr int kDeleteItem = wxID_HIGHEST + 1;

}  // namespace

frmAddressPicker::frmAddressPicker(std::function<void(const std::string&)> addressList)
    : wxDialog(nullptr, wxID_ANY, "Tabrelle Address Picker", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "frmAddressPicker"),
      addressList_(std::move(addressList)) {
    com::ModuleAddRef();  // the module stays while the window lives
    SetClientSize(Size(4644, 4632));
    // Wraps a handler so that a click only queues it, and it runs after the button's own event has
    // returned.
    auto later = [this](void (frmAddressPicker::*handler)()) {
        return [this, handler] { CallAfter(handler); };
    };

    // In tab order.
    List1_ = new wxListBox(this, wxID_ANY, Pos(120, 480), Size(4452, 1776), 0, nullptr, wxLB_EXTENDED,
                           wxDefaultValidator, "List1");
    auto* frame1 = new wxStaticBox(this, wxID_ANY, "Enter New Address in List", Pos(120, 2760), Size(4452, 1332), 0,
                                   "Frame1");
    // Controls made with frame1 as parent are placed from the frame's corner, not the window's.
    tbName_ = new wxTextCtrl(frame1, wxID_ANY, "", Pos(960, 240), Size(3372, 288), 0, wxDefaultValidator, "tbName");
    tbAddress_ =
        new wxTextCtrl(frame1, wxID_ANY, "", Pos(960, 600), Size(3372, 288), 0, wxDefaultValidator, "tbAddress");
    new wxStaticText(frame1, wxID_ANY, "Name:", Pos(120, 240), Size(732, 252), 0, "Label1");
    new wxStaticText(frame1, wxID_ANY, "E-Mail:", Pos(120, 600), Size(732, 252), 0, "Label2");
    const wxPoint add = Pos(3240, 960), ok = Pos(3360, 4320), cancel = Pos(2160, 4320);
    const wxSize button = Size(1092, 252);
    Ov_CB_AddName_.Create(frame1, "Ov_CB_AddName", "Add", add.x, add.y, button.x, button.y,
                          later(&frmAddressPicker::Ov_CB_AddName_Click));
    Ov_CB_OK_.Create(this, "Ov_CB_OK", "OK", ok.x, ok.y, button.x, button.y, later(&frmAddressPicker::Ov_CB_OK_Click));
    Ov_CB_Cancel_.Create(this, "Ov_CB_Cancel", "Cancel", cancel.x, cancel.y, button.x, button.y,
                         later(&frmAddressPicker::Ov_CB_Cancel_Click));
    lbInfo_ = new wxStaticText(this, wxID_ANY, "", Pos(120, 2280), Size(4452, 252), wxST_NO_AUTORESIZE, "lbInfo");
    new wxStaticText(this, wxID_ANY,
                     "Select multiple addresses by using the <shift> or <CTRL> Keys.  To Delete, Right-Click.",
                     Pos(120, 60), Size(4452, 372), 0, "Label3");

    List1_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
        focusItem_ = e.GetInt();
        List1_Click();
    });
    List1_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& e) {
        focusItem_ = e.GetInt();
        CallAfter(&frmAddressPicker::Ov_CB_OK_Click);
    });
    List1_->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
        // The menu acts on the item with the focus; a right-click leaves it.
        if (focusItem_ < 0 || focusItem_ >= static_cast<int>(List1_->GetCount())) return;
        const wxPoint at = e.GetPosition();
        // PopupMenu blocks until the menu closes, so it is opened after the mouse event has
        // returned; the position is copied because the event is gone by then.
        CallAfter([this, at] {
            wxMenu mnuDelete;
            mnuDelete.Append(kDeleteItem, "Delete this EMail Address");
            List1_->PopupMenu(&mnuDelete, at);
        });
    });
    List1_->Bind(wxEVT_MENU, [this](wxCommandEvent&) { CallAfter(&frmAddressPicker::mnuDeleteEmail_Click); },
                 kDeleteItem);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Unload(); });

    // Load.
    book_.Load();
    Fill();
    CentreOnScreen();
}

frmAddressPicker::~frmAddressPicker() {
    // Detached in the body, while the button windows still exist; the base class destroys them
    // afterwards.
    Ov_CB_AddName_.Detach();
    Ov_CB_OK_.Detach();
    Ov_CB_Cancel_.Detach();
    com::ModuleRelease();
}

void frmAddressPicker::Fill() {
    List1_->Clear();
    for (const AddressEntry& r : book_.Entries()) List1_->Append(wxString::FromUTF8(r.EntryName));
    // A new list makes the old index meaningless, so no item counts as clicked until the next
    // click.
    focusItem_ = -1;
}

// The index is checked against the current count, so an empty string means there is no usable
// item; callers test for that instead of the index.
std::string frmAddressPicker::FocusText() const {
    if (focusItem_ < 0 || focusItem_ >= static_cast<int>(List1_->GetCount())) return "";
    return List1_->GetString(static_cast<unsigned>(focusItem_)).utf8_string();
}

void frmAddressPicker::Unload() {
    // EndModal is valid only during ShowModal, so a second call just hides the window again.
    if (IsModal()) EndModal(wxID_CANCEL);
    Hide();
}

void frmAddressPicker::List1_Click() {
    const std::string name = FocusText();
    std::string info;
    if (!name.empty())
        for (const AddressEntry& r : book_.Entries())
            if (r.EntryName == name) {
                info = r.EntryText;
                break;
            }
    // Runs with empty text too, so the line is cleared when there is no item or no matching name.
    // With equal names the first entry's text is shown.
    lbInfo_->SetLabel(wxString::FromUTF8(info));
}

void frmAddressPicker::mnuDeleteEmail_Click() {
    const std::string name = FocusText();
    if (name.empty()) return;
    // The entry count before and after tells whether the book changed along with the result: true
    // with 5 entries turning to 4 refills the list, false with 5 still 5 leaves it alone.
    const auto before = book_.Entries().size();
    const bool removed = book_.Delete(name);
    if (!removed) {
        if (book_.Entries().size() != before) Fill();  // the book was read again
        return;
    }
    if (book_.Entries().size() != before) {
        Fill();
    } else {  // not in the table: the item goes from the list only
        List1_->Delete(static_cast<unsigned>(focusItem_));
        focusItem_ = -1;
    }
    lbInfo_->SetLabel("");
}

void frmAddressPicker::Ov_CB_AddName_Click() {
    const std::string name = tbName_->GetValue().utf8_string();
    const std::string address = tbAddress_->GetValue().utf8_string();
    // When Add refuses, both boxes keep their text so it can be corrected.
    if (!book_.Add(name, address)) return;
    // The list is not sorted, so the new name goes last and the indices of the others, focusItem_
    // included, stay valid.
    List1_->Append(wxString::FromUTF8(name));
    tbName_->Clear();
    tbAddress_->Clear();
    List1_->SetFocus();
}

void frmAddressPicker::Ov_CB_OK_Click() {
    wxArrayInt selections;
    List1_->GetSelections(selections);
    if (selections.empty()) {
        errorbox::MsgBox("No Addresses Have been Selected", errorbox::vbInformation, "Error");
        return;
    }
    std::vector<std::string> names;
    for (int i : selections) names.push_back(List1_->GetString(static_cast<unsigned>(i)).utf8_string());
    const std::string list = book_.Pick(names);
    if (addressList_) addressList_(list);
}

void frmAddressPicker::Ov_CB_Cancel_Click() { Unload(); }

}  // namespace mailer
