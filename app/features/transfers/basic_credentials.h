#pragma once
// "Basic " credentials through the Base64 library, one object per login.
#include <string>

namespace tabrelle::transfers {

// "Basic " + Base64(user ":" password) on one line; false (with a reason)
// when the library cannot be made or fails.
bool BasicCredentials(const std::string& user, const std::string& password, std::string& value, std::string& why);

}  // namespace tabrelle::transfers
