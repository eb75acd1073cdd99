// The e-mail library: cEmail opens a composer filled with what it was
// given and releases it a moment after the composer says it is done.
#include <wx/app.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "libs/mailer/frmEmail.h"
#include "platform/com/com.h"
#include "platform/registry/winreg.h"
#include "platform/ssubtmr/ssubtmr.h"

namespace {

constexpr CLSID CLSID_cEmail = GuidLiteral("{DF45B50B-498E-4A50-AFAE-42A85791A052}");
constexpr IID IID__cEmail = GuidLiteral("{75E82B69-170F-4F44-8851-B77B2FEA537B}");
constexpr GUID LIBID_Ov_EMailer = GuidLiteral("{5107CF57-2193-4BDA-A9D4-C928AE9AD79F}");
constexpr const char* kLibVersion = "40.0";

enum : DISPID { DISPID_SendEMail = 0x60030000, DISPID_InfoLabel = 0x68030000 };

// The hint above the body box, one for the library within its thread.
thread_local std::string EmailInfoLabel;

class cEmail final : public com::DispatchObject {
public:
    cEmail() : DispatchObject(IID__cEmail) {
        EmailInfoLabel = "";
        table()
            .method("SendEMail", DISPID_SendEMail, [this](com::DispCall& c) { return SendEMail(c); }, 5, 7)
            .get("InfoLabel", DISPID_InfoLabel, [](com::DispCall& c) {
                c.setResult(Variant(EmailInfoLabel));
                return S_OK;
            }, 0, 0)
            .put("InfoLabel", DISPID_InfoLabel, [](com::DispCall& c) { return c.value().toString(&EmailInfoLabel); }, 1, 1);
    }

    ~cEmail() override {
        // Windows still open stay open and release themselves when done;
        // those that someone else closed meanwhile (the program's shutdown
        // closes every window) are gone already.
        for (auto& composer : composers_)
            if (mailer::frmEmail* form = composer->form) form->ForgetOwner();
    }

private:
    // One composer this object opened, with the timer that releases it. The
    // window may be destroyed by others: the reference empties then.
    struct Composer {
        wxWeakRef<mailer::frmEmail> form;
        ssubtmr::SubclassTimer oTimer;
    };

    HRESULT SendEMail(com::DispCall& c) {
        std::string body, subject, to, server, from;
        bool showError = true, html = false;
        for (auto [i, out] : {std::pair{0, &body}, {1, &subject}, {2, &to}, {3, &server}, {4, &from}})
            if (HRESULT hr = c.str(static_cast<std::size_t>(i), out); FAILED(hr)) return hr;
        if (c.has(5))
            if (HRESULT hr = c.boolean(5, &showError); FAILED(hr)) return hr;
        if (c.has(6))
            if (HRESULT hr = c.boolean(6, &html); FAILED(hr)) return hr;
        if (!wxTheApp) return E_UNEXPECTED;  // no windows in this process

        auto composer = std::make_unique<Composer>();
        Composer* self = composer.get();
        self->oTimer.SetTimerInterval(0);
        self->oTimer.ThatTime = [this, self] {
            self->oTimer.SetTimerInterval(0);
            mailer::frmEmail* form = self->form;
            Drop(self);
            if (!form) return;
            form->ForgetOwner();
            form->Unload();
        };
        auto* form = new mailer::frmEmail([self] { self->oTimer.SetTimerInterval(25); },
                                          [this, self] { Drop(self); });
        self->form = form;
        if (!form->Made()) {
            form->ForgetOwner();
            form->Unload();
            return REGDB_E_CLASSNOTREG;  // the push button is not registered
        }
        composers_.push_back(std::move(composer));

        mailer::ComposerSettings settings;
        settings.server = server;
        settings.from = from;
        settings.showErrors = showError;
        settings.isHtml = html;
        form->Fill(to, subject, EmailInfoLabel, body, settings);
        return S_OK;
    }

    // Forgets a composer; its timer goes once the current tick is over.
    void Drop(Composer* composer) {
        for (auto it = composers_.begin(); it != composers_.end(); ++it)
            if (it->get() == composer) {
                composer->oTimer.SetTimerInterval(0);
                std::shared_ptr<Composer> gone(std::move(*it));
                composers_.erase(it);
                wxTheApp->CallAfter([gone] {});
                return;
            }
    }

    std::vector<std::unique_ptr<Composer>> composers_;
};

// The type library's and interface's entries beside the class's own.
LONG WriteDefault(const std::string& path, const std::string& value, const char* name = "") {
    HKEY k;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    if (rc) return rc;
    rc = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
    return rc;
}

HRESULT RegisterTypeLibrary() {
    const std::string lib = GuidToString(LIBID_Ov_EMailer), itf = GuidToString(IID__cEmail);
    const std::string module = com::ModulePathOf(reinterpret_cast<const void*>(&RegisterTypeLibrary));
    LONG rc = WriteDefault("TypeLib\\" + lib + "\\" + kLibVersion, "Ov_EMailer");
    if (!rc) rc = WriteDefault("TypeLib\\" + lib + "\\" + kLibVersion + "\\0\\linux", module);
    if (!rc) rc = WriteDefault("Interface\\" + itf, "_cEmail");
    if (!rc) rc = WriteDefault("Interface\\" + itf + "\\TypeLib", lib);
    if (!rc) rc = WriteDefault("Interface\\" + itf + "\\TypeLib", kLibVersion, "Version");
    if (!rc) rc = WriteDefault("CLSID\\" + GuidToString(CLSID_cEmail) + "\\TypeLib", lib);
    if (!rc) rc = WriteDefault("CLSID\\" + GuidToString(CLSID_cEmail) + "\\Version", kLibVersion);
    return rc ? static_cast<HRESULT>(0x80040200u) : S_OK;  // the type library could not be registered
}

HRESULT UnregisterTypeLibrary() {
    SHDeleteKeyA(HKEY_CLASSES_ROOT, ("TypeLib\\" + GuidToString(LIBID_Ov_EMailer)).c_str());
    SHDeleteKeyA(HKEY_CLASSES_ROOT, ("Interface\\" + GuidToString(IID__cEmail)).c_str());
    return S_OK;
}

const com::ClassInfo kClasses[] = {
    {CLSID_cEmail, "Ov_EMailer.cEmail", nullptr, "Ov_EMailer cEmail", &com::CreateAs<cEmail>},
};

}  // namespace

TABRELLE_COM_SERVER_EX(kClasses, RegisterTypeLibrary, UnregisterTypeLibrary)
