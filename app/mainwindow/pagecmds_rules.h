#pragma once
// What the File menu's page commands and the page menu's e-mail items decide,
// without a window: the engine command table, the page-setup header and
// footer around a print, the e-mail table and the mark-images steps.
#include <cstdint>
#include <functional>
#include <string>

namespace tabrelle::pagecmds {

// ---- the engine's page commands (QueryStatusWB / ExecWB) ----
enum class Command { Print, PageSetup, PrintPreview, SaveAs };
struct CommandRow {
    std::int32_t id = 0;
    std::int32_t option = 0;
    const char* disabledText = "";
    bool headerFooter = false;
};
CommandRow RowFor(Command c);
// The error report for a failure of the command (number and description).
std::string ErrorReport(Command c, std::int32_t number, const std::string& description);
// Failures the engine gives for a command it does not support: not reported.
bool IsQuietFailure(std::int32_t number);

// The engine as the command sees it; a failure is thrown as any exception
// and read back through the side's LastError.
class ICommandSide {
public:
    virtual ~ICommandSide() = default;
    virtual std::int32_t QueryStatusWB(std::int32_t id) = 0;
    virtual void ExecWB(std::int32_t id, std::int32_t option) = 0;
    virtual void Message(const std::string& text) = 0;  // plain box, OK, no title
    virtual void Report(const std::string& text) = 0;   // popUpMsgBox(text, True, False)
    // Number and description of the failure just caught.
    virtual std::pair<std::int32_t, std::string> LastError() = 0;
};
// Steps 3 to 5: status, run or the disabled message, the error filter.
void RunCommand(Command c, ICommandSide& side);

// ---- page setup header and footer ----
class IPageSetupStore {
public:
    virtual ~IPageSetupStore() = default;
    virtual std::string Read(const std::string& name) = 0;  // "" when missing
    virtual void Write(const std::string& name, const std::string& value) = 0;
};
constexpr const char* kPrintFooter = "&u&b&d";
constexpr const char* kHeaderPrefix = "Tabrelle: ";
// Sets the print's header and footer and puts the user's back when it goes,
// whatever failed between. Reads and writes that fail raise from the
// constructor (after restoring what was already changed).
class HeaderFooterScope {
public:
    explicit HeaderFooterScope(IPageSetupStore& store);
    ~HeaderFooterScope();
    HeaderFooterScope(const HeaderFooterScope&) = delete;
    HeaderFooterScope& operator=(const HeaderFooterScope&) = delete;
    // Puts the kept values back now; a failure here raises.
    void Restore();

private:
    IPageSetupStore& store_;
    std::string footer_, header_;
    bool footerSet_ = false, headerSet_ = false;
};

// ---- e-mail ----
enum class MailKind { FileLink, FilePage, DocLink, DocPage };
constexpr const char* kLinkInfo =
    "Type your message text in here.  The link will show up as a \"hot\" link in the recipient's e-mail";
constexpr const char* kPageInfo =
    "Message text typed here is displayed before the body of the web page in the recipient's e-mail.";
// CR, LF and tab become blanks: a subject is one line.
std::string OneLine(const std::string& text);
// The first of the texts that is not empty, as one line.
std::string SubjectOf(const std::string& title, const std::string& second, const std::string& third = "");
// The body of a link message.
std::string LinkBody(const std::string& url);
struct MailRow {
    bool html = false;
    const char* infoLabel = "";
};
MailRow MailRowFor(MailKind k);
// The question before mailing a framed top document, and its title.
std::string FramedPageQuestion();
constexpr const char* kFramedPageTitle = "Warning, Frames Based Page...";

// Which document the page menu mails as a page (document i of the panel).
// SinkRaw / SinkOuter: the document sink's own source getters; FrameDocument:
// the top document's frames(frameIndex), which the caller takes only when it
// is document i's own (else SinkDocument); SinkDocument: document i's source,
// as for a nested frame past the top's frames; TopDocument: i is 0.
struct DocPageSource {
    enum class From { SinkRaw, SinkOuter, FrameDocument, SinkDocument, TopDocument } from = From::TopDocument;
    std::int32_t frameIndex = -1;
};
DocPageSource ChooseDocPageSource(std::int16_t ieMajor, std::int16_t ieMinor, std::int32_t i, std::int32_t framesLength);

// ---- mark images ----
constexpr const char* kMarkCaption = "&Mark Images for Download";
constexpr const char* kHintTitle = "Automated Image Download";
std::string MarkImagesHint();
constexpr const char* kUpdatingText =
    "Please wait... updating control structures.\r\n\r\nIf you keep getting this message, refresh the page.";

struct MarkState {
    bool MarkImagesMode = false;
    bool DownloadLinkedImage = false;
    bool ImageClickPending = false;
    bool MarkImagesHintShown = false;
};
class IMarkImagesSide {
public:
    virtual ~IMarkImagesSide() = default;
    virtual void UnloadTransferWindows() = 0;       // probe and download windows, timers off
    virtual bool ActivePanelUpdating() = 0;         // UpdatingSinkArray of the active panel
    virtual void Report(const std::string& text) = 0;  // popUpMsgBox(text, False, False)
    virtual void EmptyImageDownloadArray() = 0;
    virtual void RenewAllPanelImageSinks() = 0;     // enumImagesSinkArray on every panel
    virtual void ShowHint(const std::string& text, const std::string& title) = 0;
    virtual void SetModeTitle(const std::string& text, bool bold, bool blink) = 0;
    virtual void ClearModes() = 0;                  // ClearModeTitle, ClearModeDetail, ShowRotationStatus
    virtual std::string MarkCaption() = 0;          // fmuFileMarkImages' caption now
    virtual void ShowDownloadWindow() = 0;
    virtual void ReloadActivePanel() = 0;
};
void MarkImagesStep(MarkState& s, IMarkImagesSide& side);

// ---- Open Link in New Panel ----
// "javascript:" anywhere in the href, any case.
bool IsScriptHref(const std::string& href);
// How long the new-panel request may wait for its navigation or window.
constexpr int kNewPanelRequestMs = 1000;

}  // namespace tabrelle::pagecmds
