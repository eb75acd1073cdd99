/*
 * Holds the tree as one flat vector in which node i sits at position i - 1, with parent and child
 * links stored as indexes. A top-level list and a key map are kept in step with it by Add, Remove
 * and Clear. Remove renumbers the nodes, so an index kept from before may then mean another node.
 * The observer, if set, hears of a change only after the tree's own data is up to date.
 */
#include "app/features/favorites/fav_tree.h"

#include <algorithm>

#include "app/foundation/conversions.h"

namespace tabrelle::favorites {
namespace {
// The tree control's own error numbers.
constexpr std::int32_t kErrNoSuchNode = 35600;
constexpr std::int32_t kErrBadParent = 35601;  // also: image key not in the list
constexpr std::int32_t kErrKeyNotUnique = 35602;
}  // namespace

void FavTree::Clear() {
    nodes_.clear();
    top_.clear();
    keys_.clear();
    if (observer_) observer_->TreeCleared();
}

NodeIndex FavTree::Add(NodeIndex parent, const std::string& key, const std::string& text, const std::string& image) {
    // All three checks come before the first change, so a refused node leaves the tree as it was.
    if (parent != 0 && !Exists(parent)) RaiseError(kErrBadParent, "TreeView");
    if (!key.empty() && keys_.count(key)) RaiseError(kErrKeyNotUnique, "TreeView");
    CheckImage(image);
    FavNode n;
    n.index = static_cast<NodeIndex>(nodes_.size() + 1);
    n.key = key;
    n.text = text;
    n.image = image;
    n.parent = parent;
    // This may move every node in memory, so a reference got from Node() must not be used after an
    // Add. The parent is looked up by index below for the same reason.
    nodes_.push_back(n);
    if (parent == 0)
        top_.push_back(n.index);
    else
        nodes_[static_cast<std::size_t>(parent - 1)].children.push_back(n.index);
    // Empty keys stay out of the map, so any number of nodes may go without one.
    if (!key.empty()) keys_[key] = n.index;
    if (observer_) observer_->NodeAdded(nodes_.back());
    return n.index;
}

void FavTree::Remove(NodeIndex i) {
    if (!Exists(i)) RaiseError(kErrNoSuchNode, "TreeView");
    std::vector<bool> gone(nodes_.size() + 1, false);
    // Children always come after their parent, so one pass marks the subtree.
    gone[static_cast<std::size_t>(i)] = true;
    for (const FavNode& n : nodes_)
        if (n.parent != 0 && gone[static_cast<std::size_t>(n.parent)]) gone[static_cast<std::size_t>(n.index)] = true;
    // Maps old index to new, with 0 for a removed node. With five nodes, 3 being a child of 2,
    // removing 2 gives 1, 0, 0, 2, 3 for the old indexes 1 to 5. Slot 0 stays 0, so the parent of
    // a top-level node needs no special case.
    std::vector<NodeIndex> renumber(nodes_.size() + 1, 0);
    std::vector<FavNode> kept;
    for (const FavNode& n : nodes_) {
        if (gone[static_cast<std::size_t>(n.index)]) continue;
        renumber[static_cast<std::size_t>(n.index)] = static_cast<NodeIndex>(kept.size() + 1);
        kept.push_back(n);
    }
    top_.clear();
    keys_.clear();
    for (FavNode& n : kept) {
        n.index = renumber[static_cast<std::size_t>(n.index)];
        // A kept node's parent is kept too, since the marking pass would otherwise have taken
        // both.
        n.parent = renumber[static_cast<std::size_t>(n.parent)];
        std::vector<NodeIndex> children;
        for (NodeIndex c : n.children)
            if (renumber[static_cast<std::size_t>(c)]) children.push_back(renumber[static_cast<std::size_t>(c)]);
        n.children = std::move(children);
        if (n.parent == 0) top_.push_back(n.index);
        if (!n.key.empty()) keys_[n.key] = n.index;
    }
    nodes_ = std::move(kept);
    if (observer_) {
        // The observer has no call for a removal, so the view is emptied and fed again. Index
        // order gives it each parent before its children.
        observer_->TreeCleared();
        for (const FavNode& n : nodes_) observer_->NodeAdded(n);
    }
}

const FavNode& FavTree::Node(NodeIndex i) const {
    if (!Exists(i)) RaiseError(kErrNoSuchNode, "TreeView");
    return nodes_[static_cast<std::size_t>(i - 1)];
}

FavNode& FavTree::Mutable(NodeIndex i) {
    if (!Exists(i)) RaiseError(kErrNoSuchNode, "TreeView");
    return nodes_[static_cast<std::size_t>(i - 1)];
}

NodeIndex FavTree::ByKey(const std::string& key) const {
    auto it = keys_.find(key);
    return it == keys_.end() ? 0 : it->second;
}

NodeIndex FavTree::BySourceFile(const std::string& path) const {
    // Nodes without a file hold an empty path, so an empty search must not match them. If several
    // nodes share a path, the lowest index wins.
    if (path.empty()) return 0;
    for (const FavNode& n : nodes_)
        if (n.sourceFile == path) return n.index;
    return 0;
}

void FavTree::Changed(NodeIndex i) {
    // Does not check the index; the setters go through Mutable first, which does.
    if (observer_) observer_->NodeChanged(nodes_[static_cast<std::size_t>(i - 1)]);
}

void FavTree::CheckImage(const std::string& image) const {
    // Without an image list, or with an empty image key, everything passes.
    if (images_ && !image.empty() && !images_->Has(image)) RaiseError(kErrBadParent, "TreeView");
}

void FavTree::SetImage(NodeIndex i, const std::string& image) {
    CheckImage(image);
    Mutable(i).image = image;
    Changed(i);
}
// The observer is not told, as its NodeChanged covers only image, text and expanded state.
void FavTree::SetTag(NodeIndex i, const std::string& tag) { Mutable(i).tag = tag; }
void FavTree::SetText(NodeIndex i, const std::string& text) {
    Mutable(i).text = text;
    Changed(i);
}
void FavTree::SetSourceFile(NodeIndex i, const std::string& path) { Mutable(i).sourceFile = path; }
void FavTree::SetExpanded(NodeIndex i, bool expanded) {
    Mutable(i).expanded = expanded;
    Changed(i);
}

// The returned list includes the node itself and belongs to the tree, so it holds only until the
// next Add, Remove or Clear.
const std::vector<NodeIndex>& FavTree::SiblingsOf(NodeIndex i) const {
    const NodeIndex p = Node(i).parent;
    return p == 0 ? top_ : Node(p).children;
}

NodeIndex FavTree::FirstChild(NodeIndex i) const {
    const auto& c = Node(i).children;
    return c.empty() ? 0 : c.front();
}

NodeIndex FavTree::NextSibling(NodeIndex i) const {
    const auto& s = SiblingsOf(i);
    auto it = std::find(s.begin(), s.end(), i);
    return (it == s.end() || it + 1 == s.end()) ? 0 : *(it + 1);
}

NodeIndex FavTree::PreviousSibling(NodeIndex i) const {
    const auto& s = SiblingsOf(i);
    auto it = std::find(s.begin(), s.end(), i);
    return (it == s.end() || it == s.begin()) ? 0 : *(it - 1);
}

// The list is never empty because it holds i, so an only child gets its own index back.
NodeIndex FavTree::FirstSibling(NodeIndex i) const { return SiblingsOf(i).front(); }
NodeIndex FavTree::LastSibling(NodeIndex i) const { return SiblingsOf(i).back(); }

// The node's own expanded flag plays no part, and a top-level node is always visible.
bool FavTree::Visible(NodeIndex i) const {
    for (NodeIndex p = Node(i).parent; p != 0; p = Node(p).parent)
        if (!Node(p).expanded) return false;
    return true;
}

bool FavImageList::Add(const std::string& key, const wxImage& picture) {
    // Comes before the picture is looked at, so a known key returns false even with an invalid
    // picture.
    if (index_.count(key)) return false;
    if (!picture.IsOk()) RaiseError(481, "ImageList");  // invalid picture
    wxImage img = picture;
    if (img.GetWidth() != kSize || img.GetHeight() != kSize) img = img.Scale(kSize, kSize, wxIMAGE_QUALITY_HIGH);
    images_.push_back(img);
    const int position = static_cast<int>(images_.size() - 1);
    index_[key] = position;
    // Called last, so that At and IndexOf already find the new picture.
    if (OnAdded) OnAdded(position);
    return true;
}

int FavImageList::IndexOf(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
}

}  // namespace tabrelle::favorites
