// The form's the View, Options and Favourites menus and the site icon.
#include "app/mainwindow/frmVelmora.h"

namespace tabrelle {

void frmVelmora::BuildViewOptionsFavoritesMenus() {}

}  // namespace tabrelle
