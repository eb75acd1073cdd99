#pragma once
// The buttons of the main window's toolbars, their pictures, tooltips,
// captions and drop-down menus, as the form defines them. No window.
#include <string>
#include <vector>

#include "platform/comctl/toolbar_model.h"

namespace tabrelle {

void FillToolbar1(comctl::ToolbarModel& t);  // auto-browse controls (ilAutoTB)
void FillToolbar2(comctl::ToolbarModel& t);  // main navigation (ilMainToolbar)
void FillToolbar4(comctl::ToolbarModel& t);  // "Panels" (ilMainToolbar)

// The pictures of each image list, by key.
const std::vector<std::string>& AutoTBImages();
const std::vector<std::string>& MainToolbarImages();

}  // namespace tabrelle
