/*
 * Keeps views in a tree where each parent owns its subviews through shared pointers and each child
 * points back to its parent with a raw pointer. A constraint is stored on the nearest common
 * ancestor of its two views. Detaching a view removes the constraints that name it from its
 * parent's list only. A view controller creates its view on first request and then calls
 * viewDidLoad.
 */
#include "Platform/View.hpp"

#include "Platform/Fatal.hpp"

#include <algorithm>
#include <array>

namespace Platform {

namespace {

bool isAncestorOrSelf(const NSView* ancestor, const NSView* view) {
    for (; view; view = view->superview())
        if (view == ancestor) return true;
    return false;
}

// Climbs from a and tests each ancestor against b's chain; with no second item the constraint
// belongs to a itself.
NSView* nearestCommonAncestor(NSView* a, NSView* b) {
    if (!b) return a;
    for (NSView* candidate = a; candidate; candidate = candidate->superview())
        if (isAncestorOrSelf(candidate, b)) return candidate;
    return nullptr;
}

} // namespace

// Two sibling views share their parent as owner; a missing first item or separate trees is fatal.
void LayoutConstraint::activateConstraints(const std::vector<LayoutConstraint>& constraints) {
    for (const LayoutConstraint& c : constraints) {
        if (!c.firstItem) fatalError("a layout constraint needs a first item");
        NSView* owner = nearestCommonAncestor(c.firstItem, c.secondItem);
        if (!owner) fatalError("a layout constraint's views have no common ancestor");
        owner->addConstraint(c);
    }
}

void NSView::addSubview(std::shared_ptr<NSView> view) {
    // A null view or the view itself is ignored.
    if (!view || view.get() == this) return;
    std::shared_ptr<NSView> keep = view; // removing from the old superview must not free it
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(std::move(keep));
}

void NSView::removeFromSuperview() {
    NSView* parent = superview_;
    if (!parent) return;
    // Cleared first, because erasing from the parent below may free this view.
    superview_ = nullptr;
    // Constraints that mention this view go with it.
    auto& cs = parent->constraints_;
    // Only the parent's list is searched; constraints held by higher ancestors stay.
    cs.erase(std::remove_if(cs.begin(), cs.end(),
                            [this](const LayoutConstraint& c) { return c.firstItem == this || c.secondItem == this; }),
             cs.end());
    auto& subs = parent->subviews_;
    auto it = std::find_if(subs.begin(), subs.end(), [this](const auto& v) { return v.get() == this; });
    if (it != subs.end()) subs.erase(it); // may free this view: touch nothing afterwards
}

// Counts only zero-constant constraints that tie the same attribute of this view and the subview,
// in either order; indices 0 through 3 of firstAttribute must all be seen.
bool NSView::pinsToEdges(const NSView& subview) const {
    std::array<bool, 4> seen{};
    for (const LayoutConstraint& c : constraints_) {
        if (c.constant != 0 || c.firstAttribute != c.secondAttribute) continue;
        const bool forward = c.firstItem == &subview && c.secondItem == this;
        const bool backward = c.firstItem == this && c.secondItem == &subview;
        if (forward || backward) seen[static_cast<std::size_t>(c.firstAttribute)] = true;
    }
    return std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
}

const std::shared_ptr<NSView>& NSViewController::view() {
    if (!view_) {
        // loading_ catches a loadView that asks for the view again before it has set one.
        if (loading_) fatalError("a view controller's view was asked for while it was being loaded");
        loading_ = true;
        loadView();
        loading_ = false;
        if (!view_) fatalError("loadView did not set a view");
        // Runs after loading_ is cleared, so viewDidLoad may itself ask for the view.
        viewDidLoad();
    }
    return view_;
}

void NSViewController::loadView() { view_ = std::make_shared<NSView>(); }

} // namespace Platform
