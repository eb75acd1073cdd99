#pragma once
// The favourites tree as the window's commands see it: nodes with their
// index, key, text, image key, tag and the file a favourite came from, kept
// in plain code so that filling and commands run without a window. A view
// (the tree control) follows it through the observer.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/image.h>

namespace tabrelle::favorites {

// Node indexes count from 1 in the order of adding; 0 is "no node" (as a
// parent: the top level). They are 32-bit, so large trees never wrap.
using NodeIndex = std::int32_t;

struct FavNode {
    NodeIndex index = 0;
    std::string key;
    std::string text;
    std::string image;        // a key of the image list
    std::optional<std::string> tag;  // folders carry none
    std::string sourceFile;   // the file or folder the node stands for
    NodeIndex parent = 0;
    std::vector<NodeIndex> children;
    bool expanded = false;
};

class FavTreeObserver {
public:
    virtual ~FavTreeObserver() = default;
    virtual void TreeCleared() = 0;
    virtual void NodeAdded(const FavNode& node) = 0;
    // Image, text or expanded state changed.
    virtual void NodeChanged(const FavNode& node) = 0;
};

class FavTree {
public:
    // Removes every node; indexes start again at 1.
    void Clear();
    // Appends a node as the last child of parent (0: top level). A key that
    // another node holds already raises error 35602, an unknown parent 35601.
    NodeIndex Add(NodeIndex parent, const std::string& key, const std::string& text, const std::string& image);
    // Removes the node with everything below it; the nodes after it move up
    // (indexes stay 1..Count in adding order) and the view is told afresh.
    void Remove(NodeIndex i);

    std::size_t Count() const { return nodes_.size(); }
    bool Exists(NodeIndex i) const { return i >= 1 && static_cast<std::size_t>(i) <= nodes_.size(); }
    // The node by index (raises error 35600 for one that is not there).
    const FavNode& Node(NodeIndex i) const;
    NodeIndex ByKey(const std::string& key) const;  // 0 when none
    // The node that stands for the file or folder at path (0 when none): a
    // node's identity across refills, whose indexes change.
    NodeIndex BySourceFile(const std::string& path) const;
    const std::vector<NodeIndex>& TopLevel() const { return top_; }

    void SetImage(NodeIndex i, const std::string& image);
    void SetTag(NodeIndex i, const std::string& tag);
    void SetText(NodeIndex i, const std::string& text);
    void SetSourceFile(NodeIndex i, const std::string& path);
    void SetExpanded(NodeIndex i, bool expanded);

    // Relatives; 0 when there is none.
    NodeIndex Parent(NodeIndex i) const { return Node(i).parent; }
    NodeIndex FirstChild(NodeIndex i) const;
    NodeIndex NextSibling(NodeIndex i) const;
    NodeIndex PreviousSibling(NodeIndex i) const;
    NodeIndex FirstSibling(NodeIndex i) const;
    NodeIndex LastSibling(NodeIndex i) const;
    std::size_t ChildCount(NodeIndex i) const { return Node(i).children.size(); }
    // Shown in the tree: every ancestor is expanded.
    bool Visible(NodeIndex i) const;

    void SetObserver(FavTreeObserver* observer) { observer_ = observer; }
    // With an image list set, an image key that is not in it raises 35601.
    void SetImageList(const class FavImageList* images) { images_ = images; }

private:
    FavNode& Mutable(NodeIndex i);
    const std::vector<NodeIndex>& SiblingsOf(NodeIndex i) const;
    void Changed(NodeIndex i);

    std::vector<FavNode> nodes_;
    std::vector<NodeIndex> top_;
    std::map<std::string, NodeIndex> keys_;
    void CheckImage(const std::string& image) const;

    FavTreeObserver* observer_ = nullptr;
    const FavImageList* images_ = nullptr;
};

// The node images: 16 x 16 pictures under text keys. An image once added
// stays; adding a key that is there already keeps the first image.
class FavImageList {
public:
    static constexpr int kSize = 16;
    // Scales the picture to 16 x 16; false when the key was there already.
    bool Add(const std::string& key, const wxImage& picture);
    bool Has(const std::string& key) const { return index_.count(key) != 0; }
    // 0-based position in adding order; -1 when absent.
    int IndexOf(const std::string& key) const;
    const wxImage& At(int position) const { return images_.at(static_cast<std::size_t>(position)); }
    std::size_t Count() const { return images_.size(); }
    // Called after each new picture with its position.
    std::function<void(int)> OnAdded;

private:
    std::vector<wxImage> images_;
    std::map<std::string, int> index_;
};

}  // namespace tabrelle::favorites
