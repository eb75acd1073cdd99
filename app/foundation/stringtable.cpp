/*
 * Maps numeric ids to the program's fixed English texts through one switch, with no state and no
 * formatting.
 */
#include "app/foundation/stringtable.h"

namespace tabrelle {

// Returns a fresh string, so a caller may append to it. The ids have gaps and act as keys:
// renumbering a case changes which text its callers show.
std::string StringTableText(int id) {
    switch (id) {
        case 105:
            // Adjacent literals are joined with nothing between them, so each piece must carry its
            // own space at the break, as after "turn" here.
            return "Tabrelle is currently Rotating through the Open Web Panels and browsing is disabled.  Please turn "
                   "off Rotation before trying to browse.";
        case 106:
            return "This Active Web Panel is AutoLoading and browsing is disabled.  Please stop AutoLoading the Active "
                   "Web Panel before trying to browse.";
        case 115: return "You Have Not Associated a Web Page URL with the Hot Key Combination ";
        case 116: return "To Associate Hot Keys go to File|Assign Hotkeys, or press <CTRL><H>...";
        case 131:
            return "Unchecking this option turns on resizing the web browser during the generation of the thumbnail "
                   "preview image that's used in the Web Panels Column on the Left side of the Tabrelle.";
        case 132:
            // Only its first sentence was handed down; the rest says what the user sees.
            return "If this option is unchecked, Tabrelle will quickly resize the web page as it creates the "
                   "Thumbnail Preview Image.  The page is returned to its normal size as soon as the image is drawn, "
                   "so the thumbnail shows the whole web page; you may see the page flicker briefly while this "
                   "happens.";
        case 133:
            return "Note: When checked, this option will result in Thumbnail Preview Images that are not images of "
                   "the full size web page, but rather an image of the Visible portion of the page in the web "
                   "browser.";
        case 134: return "These URLs will be allowed to programatically open new web panels (popups)";
        case 135: return "To delete an entry, Right-Click on it.";
        case 136: return "NOTE: The First Browser Panel cannot be removed... ";
        // This text and the next describe two steps in order: the first panel takes over the
        // second one's URL, then the second panel is removed.
        case 137: return "Standby while the First Browser Panel is Navigated to the URL of the Second Browser panel.";
        case 138: return "Then the Second Browser Panel will be removed.";
        case 148: return "Error!";
        case 150: return "UnKnown";
        case 151: return "Invalid Code";
        case 152: return "The Last Error Message Was:";
        case 153:
            return "Tabrelle has copied the version and error information (if any) to the clipboard, you can now paste "
                   "it into an e-mail or other text application.";
        case 154: return "Information Copied to Clipboard";
        // From 157 on the texts are labels for a value to be appended. Their trailing space is
        // part of the text; trimming it would run label and value together.
        case 157: return "Tabrelle Version: ";
        case 158: return "Tabrelle Executable File Date: ";
        case 159: return "Microsoft Internet Explorer Version = ";
        case 160: return "Microsoft Wininet.dll version: ";
        // An id without a case, such as 107, gives an empty string and no error, so a mistyped id
        // shows up only as missing text.
        default: return {};
    }
}

}  // namespace tabrelle
