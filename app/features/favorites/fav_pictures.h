#pragma once
// The five 16 x 16 node pictures of the favourites tree, drawn here: the
// favourites folder closed and open, a folder closed and open, and the page
// of a favourite without an icon of its own. Silver is their mask colour.
#include <string>
#include <vector>

#include <wx/image.h>

namespace tabrelle::favorites {

// "FavFolder", "FavFolder-Open", "Folder-Closed3", "Folder-Open3", "TBL".
const std::vector<std::string>& DesignPictureKeys();
// The picture for one of those keys (an empty image for any other).
wxImage DesignPicture(const std::string& key);

}  // namespace tabrelle::favorites
