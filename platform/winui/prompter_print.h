#pragma once
// The printer and settings the print dialog chose, for the print that follows.
#include <wx/cmndata.h>

namespace winui {

wxPrintData& ChosenPrintData();

}  // namespace winui
