/*
 * Mirrors a FavTree into a wxTreeCtrl by listening to the tree and the image list. Two parallel
 * orders hold it together: items_ has node i at position i - 1, and list_ has its bitmaps at the
 * same positions as FavImageList. Both are only appended to, apart from the clearing of items_, so
 * nodes must be announced in index order from 1.
 */
#include "app/features/favorites/fav_treeview.h"

#include <wx/bitmap.h>
#include <wx/imaglist.h>

namespace tabrelle::favorites {
namespace {

// The tree control keeps the node's index with its item.
class NodeData final : public wxTreeItemData {
public:
    explicit NodeData(NodeIndex n) : node(n) {}
    NodeIndex node;
};

}  // namespace

FavTreeView::FavTreeView(wxTreeCtrl* control, FavTree& tree, FavImageList& images)
    : control_(control), tree_(tree), images_(images) {
    list_ = new wxImageList(FavImageList::kSize, FavImageList::kSize, true);
    // The control takes ownership of the list here; list_ is only a pointer for adding to it.
    control_->AssignImageList(list_);
    hiddenRoot_ = control_->AddRoot("");
    // Pictures already present are copied before the callback is set, which keeps the positions
    // equal.
    for (std::size_t i = 0; i < images_.Count(); ++i) PictureAdded(static_cast<int>(i));
    images_.OnAdded = [this](int position) { PictureAdded(position); };
    tree_.SetObserver(this);
}

FavTreeView::~FavTreeView() {
    // Both objects are used here, so they must outlive the view.
    tree_.SetObserver(nullptr);
    images_.OnAdded = nullptr;
}

void FavTreeView::PictureAdded(int position) {
    wxImage img = images_.At(position);
    // Only a picture with no transparency of its own gets silver as its mask.
    if (!img.HasAlpha() && !img.HasMask()) img.SetMaskColour(192, 192, 192);
    list_->Add(wxBitmap(img));
}

wxTreeItemId FavTreeView::Item(NodeIndex node) const {
    if (node < 1 || static_cast<std::size_t>(node) > items_.size()) return wxTreeItemId();
    return items_[static_cast<std::size_t>(node - 1)];
}

NodeIndex FavTreeView::NodeOf(const wxTreeItemId& item) const {
    if (!item.IsOk() || item == hiddenRoot_) return 0;
    auto* data = static_cast<NodeData*>(control_->GetItemData(item));
    return data ? data->node : 0;
}

void FavTreeView::TreeCleared() {
    // The hidden root stays, as it is the parent item for top-level nodes. The control deletes
    // each item's NodeData with the item.
    control_->DeleteChildren(hiddenRoot_);
    items_.clear();
}

void FavTreeView::NodeAdded(const FavNode& node) {
    const wxTreeItemId parent = node.parent ? Item(node.parent) : hiddenRoot_;
    const int image = images_.IndexOf(node.image);
    // An image key that is not in the list gives -1, which shows no picture.
    items_.push_back(control_->AppendItem(parent, wxString::FromUTF8(node.text), image, -1, new NodeData(node.index)));
    // A node expanded while it had no children opens once it gets one.
    if (node.parent && tree_.Node(node.parent).expanded && !control_->IsExpanded(parent)) control_->Expand(parent);
}

void FavTreeView::NodeChanged(const FavNode& node) {
    const wxTreeItemId item = Item(node.index);
    if (!item.IsOk()) return;
    control_->SetItemText(item, wxString::FromUTF8(node.text));
    control_->SetItemImage(item, images_.IndexOf(node.image));
    if (node.expanded != control_->IsExpanded(item)) {
        if (node.expanded)
            control_->Expand(item);
        else
            control_->Collapse(item);
    }
}

}  // namespace tabrelle::favorites
