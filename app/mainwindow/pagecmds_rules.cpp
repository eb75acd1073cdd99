/*
 * Holds the decisions behind the page commands, while effects go through interfaces the caller
 * supplies. RunCommand looks up a command's row, queries its status, then executes it or shows a
 * message. HeaderFooterScope swaps the print header and footer for as long as it lives and puts
 * the old values back. MarkImagesStep turns image marking on or off from a state shared with the
 * caller. The remaining functions build mail texts, choose where a page's source comes from and
 * recognise script links.
 */
#include "app/mainwindow/pagecmds_rules.h"

#include <cctype>
#include <stdexcept>

namespace tabrelle::pagecmds {

namespace {
constexpr const char* kCrLf = "\r\n";
}

CommandRow RowFor(Command c) {
    switch (c) {
        case Command::Print: return {6, 1, "The Print Command is Currently Disabled", true};
        case Command::PageSetup: return {8, 0, "The Pagesetup Command is Currently Disabled or Not Available.", false};
        case Command::PrintPreview:
            return {7, 0, "The Print Preview Command is Currently Disabled or Not Available.", false};
        case Command::SaveAs: return {4, 0, "The Save As Command is Currently Disabled or Not Available.", false};
    }
    // Reached only by a value outside the enumerators; the row is then value-initialised.
    return {};
}

std::string ErrorReport(Command c, std::int32_t number, const std::string& description) {
    switch (c) {
        case Command::Print: return "Print Error: " + std::string(kCrLf) + std::to_string(number) + kCrLf + description;
        case Command::PageSetup: return "Page Setup Error: " + description;
        case Command::PrintPreview: return "Print Preview Error: " + description;
        case Command::SaveAs: return "Save Page Error: " + description;
    }
    return description;
}

bool IsQuietFailure(std::int32_t number) {
    return number == 0 || number == static_cast<std::int32_t>(0x80040100u) || number == 445;
}

void RunCommand(Command c, ICommandSide& side) {
    const CommandRow row = RowFor(c);
    try {
        const std::int32_t status = side.QueryStatusWB(row.id);
        // Only the bit with value 2 decides: a status of 3 runs the command, a status of 1 shows
        // the disabled text.
        if (status & 2)
            side.ExecWB(row.id, row.option);
        else
            side.Message(row.disabledText);
    } catch (...) {
        // Whatever was thrown is not inspected; number and description come from the side, and
        // quiet numbers end the command without a report.
        const auto [number, description] = side.LastError();
        if (!IsQuietFailure(number)) side.Report(ErrorReport(c, number, description));
    }
}

HeaderFooterScope::HeaderFooterScope(IPageSetupStore& store) : store_(store) {
    try {
        footer_ = store_.Read("footer");
        // Set between the read and the write, so that a write that throws still gets the old value
        // put back, while a failed read leaves nothing to restore.
        footerSet_ = true;
        store_.Write("footer", kPrintFooter);
        header_ = store_.Read("header");
        headerSet_ = true;
        store_.Write("header", kHeaderPrefix + header_);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the restore
        // happens here. A second failure is swallowed to let the first one reach the caller.
        try {
            Restore();
        } catch (...) {
        }
        throw;
    }
}

HeaderFooterScope::~HeaderFooterScope() {
    // An exception leaving a destructor would end the program, so a failed restore goes unreported
    // here.
    try {
        Restore();
    } catch (...) {
    }
}

void HeaderFooterScope::Restore() {
    // Each value is put back even when the other one fails.
    bool failed = false;
    if (footerSet_) {
        try {
            store_.Write("footer", footer_);
            // Cleared only after the write succeeds: a later Restore, such as the destructor's,
            // skips finished values and retries failed ones.
            footerSet_ = false;
        } catch (...) {
            failed = true;
        }
    }
    if (headerSet_) {
        try {
            store_.Write("header", header_);
            headerSet_ = false;
        } catch (...) {
            failed = true;
        }
    }
    if (failed) throw std::runtime_error("The page setup could not be restored.");
}

// Replaces character by character, so the length stays the same and a CR LF pair becomes two
// blanks.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& ch : out)
        if (ch == '\r' || ch == '\n' || ch == '\t') ch = ' ';
    return out;
}

std::string SubjectOf(const std::string& title, const std::string& second, const std::string& third) {
    // Emptiness is tested before the conversion, so a title holding just a line break still wins
    // and gives blanks.
    if (!title.empty()) return OneLine(title);
    if (!second.empty()) return OneLine(second);
    return OneLine(third);
}

std::string LinkBody(const std::string& url) { return std::string(kCrLf) + kCrLf + kCrLf + url + kCrLf + kCrLf; }

MailRow MailRowFor(MailKind k) {
    switch (k) {
        case MailKind::FileLink:
        case MailKind::DocLink: return {false, kLinkInfo};
        case MailKind::FilePage:
        case MailKind::DocPage: return {true, kPageInfo};
    }
    return {};
}

std::string FramedPageQuestion() {
    return std::string("The Web Page you're tying to send as e-mail appears to have frames or embedded objects ") +
           "and will not e-mail correctly.  If you proceed be aware that the recipient may not receive anything "
           "usefull." +
           kCrLf + kCrLf +
           "A better choice would be to RIGHT CLICK IN THE BACKGROUND ON THE PART OF THE PAGE YOU WISH TO SEND AND "
           "SELECT " +
           "\"E-Mail This Frame as a Web Page\".  Or, you could just send the link by selecting \"E-Mail Web Page | "
           "as link\" from the menu." +
           kCrLf + kCrLf + "Do you wish to proceed?";
}

// Here i counts frames from 1, and anything below 1 means the top document. The version cases come
// first and override that. With two frames, i = 2 gives frame index 1, while i = 3 fails 2 < 2 and
// falls back to the sink's document.
DocPageSource ChooseDocPageSource(std::int16_t ieMajor, std::int16_t ieMinor, std::int32_t i,
                                  std::int32_t framesLength) {
    using From = DocPageSource::From;
    if (ieMajor == 5 && ieMinor < 50) return {From::SinkRaw, -1};
    if (ieMajor == 5 && ieMinor == 50 && i >= 2) return {From::SinkOuter, -1};
    if (i < 1) return {From::TopDocument, -1};
    // frames(i - 1) exists only below the count.
    if (i - 1 < framesLength) return {From::FrameDocument, i - 1};
    return {From::SinkDocument, -1};
}

std::string MarkImagesHint() {
    return std::string("Click on images to Mark Images for Download.") + kCrLf +
           "When finished and ready to start downloading the marked images, " +
           "select File|Download Marked Images or click on the \"Mark Images\" icon in the toolbar." + kCrLf + kCrLf +
           "If you have not Marked any Images, Use this same procedure to cancel \"Mark Images Mode\" mode without "
           "marking any images";
}

// Each call is one click on the command. A click outside marking mode enters it, unless the active
// panel is updating, in which case the state stays untouched. A click inside it either opens the
// download window or leaves the mode.
void MarkImagesStep(MarkState& s, IMarkImagesSide& side) {
    side.UnloadTransferWindows();
    if (!s.MarkImagesMode) {
        if (side.ActivePanelUpdating()) {
            side.Report(kUpdatingText);
            return;
        }
        s.MarkImagesMode = true;
        s.DownloadLinkedImage = false;
        side.EmptyImageDownloadArray();
        side.RenewAllPanelImageSinks();
        if (!s.MarkImagesHintShown) {
            s.MarkImagesHintShown = true;
            side.ShowHint(MarkImagesHint(), kHintTitle);
        }
        side.SetModeTitle("Mark Images Mode - ACTIVE:", true, true);
        return;
    }
    side.ClearModes();
    // A changed caption stands for images already marked. The mode flag and the array are left as
    // they are for the download window.
    if (side.MarkCaption() != kMarkCaption) {
        side.ShowDownloadWindow();
        return;
    }
    side.EmptyImageDownloadArray();
    // The flags go before the sinks are renewed, so they are made out of marking mode.
    s.MarkImagesMode = false;
    s.ImageClickPending = false;
    s.DownloadLinkedImage = false;
    side.RenewAllPanelImageSinks();
    side.ReloadActivePanel();
}

bool IsScriptHref(const std::string& href) {
    static const std::string needle = "javascript:";
    if (href.size() < needle.size()) return false;
    // The scheme is searched at every position, not just the start, ignoring case: "x
    // JavaScript:f()" matches at i = 2.
    for (std::size_t i = 0; i + needle.size() <= href.size(); ++i) {
        std::size_t k = 0;
        // The cast to unsigned char matters because std::tolower is undefined for negative values,
        // which bytes above 127 can be as plain char.
        while (k < needle.size() &&
               std::tolower(static_cast<unsigned char>(href[i + k])) == static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace tabrelle::pagecmds
