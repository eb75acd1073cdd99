#pragma once
// The address book window: lists the names of the book, adds an entry,
// deletes one through its context menu and hands the picked entries to
// the composer.
#include <wx/dialog.h>

#include <functional>
#include <string>

#include "libs/mailer/address_book.h"
#include "libs/mailer/ovcb_host.h"

class wxListBox;
class wxStaticText;
class wxTextCtrl;
class wxMenu;

namespace mailer {

class frmAddressPicker final : public wxDialog {
public:
    // addressList is the window's AddressList event.
    explicit frmAddressPicker(std::function<void(const std::string&)> addressList);
    ~frmAddressPicker() override;

    // Unloads the window: ends its modal display.
    void Unload();
    // The handlers, as the controls call them.
    void List1_Click();
    void mnuDeleteEmail_Click();
    void Ov_CB_AddName_Click();
    void Ov_CB_OK_Click();
    void Ov_CB_Cancel_Click();

private:
    void Fill();
    std::string FocusText() const;

    std::function<void(const std::string&)> addressList_;
    AddressBook book_;
    int focusItem_ = -1;  // the item a click last went to
    wxListBox* List1_ = nullptr;
    wxTextCtrl* tbName_ = nullptr;
    wxTextCtrl* tbAddress_ = nullptr;
    wxStaticText* lbInfo_ = nullptr;
    HostedButton Ov_CB_AddName_, Ov_CB_OK_, Ov_CB_Cancel_;
};

}  // namespace mailer
