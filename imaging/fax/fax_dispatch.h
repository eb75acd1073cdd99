#pragma once
// The image object's fax methods (dispatch ids 56 to 69), ready to be added
// to its dispatch table. Every method returns S_OK whatever the engine did.
#include <memory>
#include <string>

#include "imaging/fax/fax_settings.h"
#include "platform/com/dispatch.h"

namespace fax {

// A text argument as the engine takes it: the low byte of each character up
// to the first whose low byte is zero, at most 299 characters.
std::string NarrowText(const std::string& utf8);

// Adds SetFaxClass ... ReceiveFax to table; the handlers keep settings alive.
void AddFaxMethods(com::DispatchTable& table, std::shared_ptr<FaxSettings> settings);

}  // namespace fax
