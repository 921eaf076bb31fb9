#pragma once
// Views, view controllers and layout constraints: enough to own a web view pinned to the edges of
// a plain view. Main thread only.

#include <memory>
#include <vector>

namespace Platform {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

class NSView;

enum class LayoutAttribute { top, bottom, leading, trailing };

/// An activated "first.attribute == second.attribute + constant" relation. The items are plain
/// references: a constraint is kept by the common ancestor of its two views, which keeps both.
struct LayoutConstraint {
    NSView* firstItem = nullptr;
    LayoutAttribute firstAttribute = LayoutAttribute::top;
    NSView* secondItem = nullptr;
    LayoutAttribute secondAttribute = LayoutAttribute::top;
    double constant = 0;

    /// Activates `constraints` in order: each is added to its views' nearest common ancestor.
    static void activateConstraints(const std::vector<LayoutConstraint>& constraints);
};

struct LayoutAnchor {
    NSView* view;
    LayoutAttribute attribute;
    LayoutConstraint constraintEqualToAnchor(const LayoutAnchor& other, double constant = 0) const {
        return LayoutConstraint{view, attribute, other.view, other.attribute, constant};
    }
};

class NSView {
public:
    /// A plain view with an empty frame.
    NSView() = default;
    explicit NSView(Rect frame) : frame_(frame) {}
    virtual ~NSView() = default;
    NSView(const NSView&) = delete;
    NSView& operator=(const NSView&) = delete;

    const Rect& frame() const noexcept { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }

    /// Adds `view` as the last subview; it is removed from a previous superview first.
    void addSubview(std::shared_ptr<NSView> view);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<NSView>>& subviews() const noexcept { return subviews_; }
    NSView* superview() const noexcept { return superview_; }

    bool translatesAutoresizingMaskIntoConstraints() const noexcept { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool value) { translatesMask_ = value; }

    LayoutAnchor topAnchor() { return {this, LayoutAttribute::top}; }
    LayoutAnchor bottomAnchor() { return {this, LayoutAttribute::bottom}; }
    LayoutAnchor leadingAnchor() { return {this, LayoutAttribute::leading}; }
    LayoutAnchor trailingAnchor() { return {this, LayoutAttribute::trailing}; }

    /// The activated constraints this view keeps, in activation order.
    const std::vector<LayoutConstraint>& constraints() const noexcept { return constraints_; }
    void addConstraint(const LayoutConstraint& constraint) { constraints_.push_back(constraint); }
    /// True when `subview` is tied to all four edges of this view with no offset.
    bool pinsToEdges(const NSView& subview) const;

private:
    Rect frame_;
    NSView* superview_ = nullptr;
    std::vector<std::shared_ptr<NSView>> subviews_;
    std::vector<LayoutConstraint> constraints_;
    bool translatesMask_ = true;
};

/// Owns a view, made on first use by `loadView` and then set up by `viewDidLoad`.
class NSViewController {
public:
    NSViewController() = default;
    virtual ~NSViewController() = default;
    NSViewController(const NSViewController&) = delete;
    NSViewController& operator=(const NSViewController&) = delete;

    /// The view, loading it first when needed (loadView, then viewDidLoad).
    const std::shared_ptr<NSView>& view();
    bool isViewLoaded() const noexcept { return view_ != nullptr; }
    void setView(std::shared_ptr<NSView> view) { view_ = std::move(view); }

    /// Makes the view; the default makes a plain view with an empty frame.
    virtual void loadView();
    /// Called once the view has been made; the default does nothing.
    virtual void viewDidLoad() {}

private:
    std::shared_ptr<NSView> view_;
    bool loading_ = false;
};

} // namespace Platform
