#pragma once
// The tree control as a view of the node model: it follows every change of
// the model and keeps the node pictures of the image list.
#include <vector>

#include <wx/treectrl.h>

#include "app/features/favorites/fav_tree.h"

class wxImageList;

namespace tabrelle::favorites {

class FavTreeView final : public FavTreeObserver {
public:
    FavTreeView(wxTreeCtrl* control, FavTree& tree, FavImageList& images);
    ~FavTreeView() override;

    // The control's item for a node (an invalid id when none).
    wxTreeItemId Item(NodeIndex node) const;
    // The node an item shows (0 for none).
    NodeIndex NodeOf(const wxTreeItemId& item) const;
    wxImageList* Images() const { return list_; }

    void TreeCleared() override;
    void NodeAdded(const FavNode& node) override;
    void NodeChanged(const FavNode& node) override;

private:
    void PictureAdded(int position);

    wxTreeCtrl* control_;
    FavTree& tree_;
    FavImageList& images_;
    wxImageList* list_;
    wxTreeItemId hiddenRoot_;
    std::vector<wxTreeItemId> items_;
};

}  // namespace tabrelle::favorites
