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

class View;

enum class LayoutAttribute { top, bottom, leading, trailing };

/// An activated "first.attribute == second.attribute + constant" relation. The items are plain
/// references: a constraint is kept by the common ancestor of its two views, which keeps both.
struct LayoutConstraint {
    View* firstItem = nullptr;
    LayoutAttribute firstAttribute = LayoutAttribute::top;
    View* secondItem = nullptr;
    LayoutAttribute secondAttribute = LayoutAttribute::top;
    double constant = 0;

    /// Activates `constraints` in order: each is added to its views' nearest common ancestor.
    static void activateConstraints(const std::vector<LayoutConstraint>& constraints);
};

struct LayoutAnchor {
    View* view;
    LayoutAttribute attribute;
    LayoutConstraint constraintEqualToAnchor(const LayoutAnchor& other, double constant = 0) const {
        return LayoutConstraint{view, attribute, other.view, other.attribute, constant};
    }
};

class View {
public:
    /// A plain view with an empty frame.
    View() = default;
    explicit View(Rect frame) : frame_(frame) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const Rect& frame() const noexcept { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }

    /// Adds `view` as the last subview; it is removed from a previous superview first.
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<View>>& subviews() const noexcept { return subviews_; }
    View* superview() const noexcept { return superview_; }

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
    bool pinsToEdges(const View& subview) const;

private:
    Rect frame_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<LayoutConstraint> constraints_;
    bool translatesMask_ = true;
};

/// Owns a view, made on first use by `loadView` and then set up by `viewDidLoad`.
class ViewController {
public:
    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    /// The view, loading it first when needed (loadView, then viewDidLoad).
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const noexcept { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

    /// Makes the view; the default makes a plain view with an empty frame.
    virtual void loadView();
    /// Called once the view has been made; the default does nothing.
    virtual void viewDidLoad() {}

private:
    std::shared_ptr<View> view_;
    bool loading_ = false;
};

} // namespace Platform
