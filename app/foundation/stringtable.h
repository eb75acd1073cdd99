#pragma once
// The program's string table: texts by number, read when they are used.
#include <string>

namespace tabrelle {

// The text of a number; "" for a number the table does not hold.
std::string StringTableText(int id);

}  // namespace tabrelle
