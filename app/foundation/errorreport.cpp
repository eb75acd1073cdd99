/*
 * Records errors for later recall and shows errors and alerts in the alarm dialog. popUpMsgBox
 * stores the text and enables the main window's error button before it decides whether to show
 * anything, so a suppressed error is still kept. Registry helper failures take the same path once
 * InstallRegistryErrorReport has run.
 */
#include "app/foundation/errorreport.h"

#include <wx/datetime.h>
#include <wx/weakref.h>

#include "app/foundation/conversions.h"
#include "app/foundation/frmAlarmDialog.h"
#include "app/foundation/mainwindow.h"
#include "app/foundation/programstate.h"
#include "app/foundation/prompter.h"
#include "platform/sound/sound.h"
#include "shared/modRegFunctions.h"

namespace tabrelle {

std::string TimeOfDayText() { return wxDateTime::Now().FormatTime().utf8_string(); }
// Month/day/year with all four digits of the year: a two-digit year would read
// back as the first century.
std::string DateText() { return wxDateTime::Now().Format("%m/%d/%Y").utf8_string(); }
std::string DateTimeText() { return wxDateTime::Now().Format("%m/%d/%Y %H:%M:%S").utf8_string(); }

void DebugBeep(std::int32_t frequency, std::int32_t duration, bool force) {
    if (force || Settings.DebugBeeps)
        sound::Beep(static_cast<std::uint32_t>(frequency), static_cast<std::uint32_t>(duration));
}

void popUpMsgBox(std::string& message, bool isError, bool noDialog) {
    try {
        if (isError) {
            message = "ERROR - " + message;
            LastErrorMessage = message + "\r\n\r\nTime of Error:" + TimeOfDayText();
            if (IMainWindow* main = MainWindow()) main->EnableErrorButton();
            // Only errors obey noDialog; an alert goes on to the dialog.
            if (noDialog) return;
        }
        if (Flags.AppClosing) return;
        wxWeakRef<frmAlarmDialog> dialog(LoadAlarmDialog());
        // The dialog may unload itself while it shows (its timer, OK): that is not a failure.
        if (dialog) dialog->customShow(message, isError);
    } catch (...) {
        // The alarm dialog itself may have failed, so this report uses a plain message box; for an
        // error, message has its prefix by now.
        const TrappedError e = CurrentError();
        MsgBox("Error in popUpMsgBox procedure:\r\nError Number: " + std::to_string(e.number) + "\r\n" +
                   e.description + "\r\n\r\nOriginal Message: " + message,
               vbCritical, "Tabrelle Error");
    }
}

void InstallRegistryErrorReport() {
    SetRegProgramName("Tabrelle");
    // The text arrives const, so the overload that copies it is chosen.
    SetRegErrorReporter([](const std::string& text) { popUpMsgBox(text, true, false); });
}

}  // namespace tabrelle
