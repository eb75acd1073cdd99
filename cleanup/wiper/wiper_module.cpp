// The wiper library: cDialogBox takes the folders to wipe and the boxes to
// tick, shows the wipe dialog, and reports back through Done and
// ClearHistory.
#include <wx/app.h>

#include "cleanup/wiper/frmWiper.h"
#include "cleanup/wiper/modWiper.h"
#include "platform/com/com.h"
#include "platform/winui/prompter.h"
#include "shared/modRegFunctions.h"

namespace {

using wiper::LibraryPaths;

constexpr CLSID CLSID_cDialogBox = GuidLiteral("{E6E19B52-8BDC-4F13-AED1-B2C4AE72AA77}");
constexpr IID IID__cDialogBox = GuidLiteral("{8064B7BA-39AB-447E-88E3-B19208FB27BB}");
constexpr IID DIID___cDialogBox = GuidLiteral("{151BC9E9-B241-4586-8EE8-9E687A41BB72}");

// Slots of _cDialogBox, and the events.
enum : DISPID {
    // A property's get and put share one id. The last two ids belong to the event interface, so
    // their small numbers do not collide with the slots.
    DISPID_HistoryPath = 0x68030006,
    DISPID_CachePath = 0x68030005,
    DISPID_CheckBoxDefaults = 0x68030004,
    DISPID_Showpaths = 0x68030003,
    DISPID_CookiePath = 0x68030002,
    DISPID_WindowPath = 0x68030001,
    DISPID_ProfilePath = 0x68030000,
    DISPID_ShowDialogBox = 0x60030007,
    DISPID_Done = 1,
    DISPID_ClearHistory = 2,
};

// The static's initializer runs once per process, however many objects are made. From then on
// registry errors are reported through ShowWiperError.
void SetUpRegistryReports() {
    static const bool done = [] {
        tabrelle::SetRegProgramName("Ov_Wiper");
        tabrelle::SetRegErrorReporter([](const std::string& message) { wiper::ShowWiperError(message, true); });
        return true;
    }();
    (void)done;
}

// Holds little of its own: paths, Showpaths and mask live in the library, so two objects read and
// write the same values. Only the event connections and the open form belong to one object.
class cDialogBox final : public com::DispatchObject {
public:
    cDialogBox() : DispatchObject(IID__cDialogBox), events_(addEvents(DIID___cDialogBox)) {
        SetUpRegistryReports();
        // A new object resets these three for all objects; the other paths and the mask keep what
        // an earlier owner set.
        LibraryPaths().Showpaths = false;
        LibraryPaths().HistoryPath.clear();
        LibraryPaths().CachePath.clear();
        Text("HistoryPath", DISPID_HistoryPath, &wiper::WipePaths::HistoryPath);
        Text("CachePath", DISPID_CachePath, &wiper::WipePaths::CachePath);
        // The puts convert straight into the library's value and hand the conversion's result back
        // to the caller.
        table()
            .put("CheckBoxDefaults", DISPID_CheckBoxDefaults,
                 [](com::DispCall& c) { return c.value().toI4(&wiper::CheckBoxDefaults()); }, 1, 1)
            .get("CheckBoxDefaults", DISPID_CheckBoxDefaults, [](com::DispCall& c) {
                c.setResult(Variant(wiper::CheckBoxDefaults()));
                return S_OK;
            }, 0, 0)
            .get("Showpaths", DISPID_Showpaths, [](com::DispCall& c) {
                c.setResult(Variant(LibraryPaths().Showpaths));
                return S_OK;
            }, 0, 0)
            .put("Showpaths", DISPID_Showpaths,
                 [](com::DispCall& c) { return c.value().toBool(&LibraryPaths().Showpaths); }, 1, 1);
        Text("CookiePath", DISPID_CookiePath, &wiper::WipePaths::CookiePath);
        Text("WindowPath", DISPID_WindowPath, &wiper::WipePaths::WindowPath);
        Text("ProfilePath", DISPID_ProfilePath, &wiper::WipePaths::ProfilePath);
        table().method("ShowDialogBox", DISPID_ShowDialogBox, [this](com::DispCall&) { return ShowDialogBox(); }, 0, 0);
    }

private:
    // Takes a pointer to member, so one get and put pair serves all five paths and looks the
    // library's record up at each call.
    void Text(const char* name, DISPID id, std::string wiper::WipePaths::*member) {
        table()
            .put(name, id, [member](com::DispCall& c) { return c.value().toString(&(LibraryPaths().*member)); }, 1, 1)
            .get(name, id, [member](com::DispCall& c) {
                c.setResult(Variant(LibraryPaths().*member));
                return S_OK;
            }, 0, 0);
    }

    HRESULT ShowDialogBox() {
        if (!wxTheApp) return E_UNEXPECTED;  // no windows in this process
        // The modal loop and the event handlers may let the owner drop its last reference; this
        // one keeps the object alive until the call ends.
        ComPtr<cDialogBox> keep(this);
        auto* form = new wiper::frmWiper(wxTheApp->GetTopWindow(),
                                         {[this] { FormDone(); }, [this] { events_.Fire(DISPID_ClearHistory); }});
        if (!form->MakeButtons()) {
            form->Destroy();
            return REGDB_E_CLASSNOTREG;  // the push button is not registered
        }
        // Set before the modal loop starts because FormDone, called from inside it, reads and
        // closes the form through this field.
        form_ = form;
        wiper::SetCheckBoxDefaults(*form);
        form->ShowModal();
        form_ = nullptr;
        // The local pointer is used since FormDone may have cleared form_ already; closing the
        // form does not delete it.
        form->Destroy();
        return S_OK;
    }

    // The form's eDone: the mask as the user left it, the form closed, then Done.
    void FormDone() {
        if (LibraryPaths().Showpaths)
            winui::MsgBox("getting ready to raise event", winui::vbOKOnly, "Ov_Wiper");
        // The mask is read from the boxes before the form closes.
        const std::int32_t mask = wiper::GetCheckBoxDefaults(form_);
        if (form_) form_->CloseForm();
        // Cleared before Done is fired, so nothing a handler does reaches the closed form through
        // it.
        form_ = nullptr;
        events_.Fire(DISPID_Done, {Variant(mask), Variant(wiper::DeleterListWritten())});
    }

    com::ConnectionPoint& events_;
    wiper::frmWiper* form_ = nullptr;
};

const com::ClassInfo kClasses[] = {
    {CLSID_cDialogBox, "Ov_Wiper.cDialogBox", nullptr, "Ov_Wiper cDialogBox", &com::CreateAs<cDialogBox>},
};

}  // namespace

TABRELLE_COM_SERVER(kClasses)
