#pragma once
// Where the web panels send their error reports and notices: the program's
// error report, or a recorder a test puts in its place.
#include <functional>
#include <string>

namespace tabrelle {

using PanelReportFn = std::function<void(const std::string& text, bool isError, bool noDialog)>;
void PanelReport(const std::string& text, bool isError, bool noDialog = false);
// Null puts the program's error report back.
void SetPanelReport(PanelReportFn fn);

}  // namespace tabrelle
