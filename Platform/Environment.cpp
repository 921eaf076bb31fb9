/*
 * Keeps a tree of views, each owning its children and a list of environment modifiers; a view's
 * environment is built by running every modifier from the root down to that view, in the order
 * they were added.
 */
#include "Platform/Environment.hpp"

#include <vector>

namespace Platform {

View& View::addChild() {
    auto child = std::make_unique<View>();
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

EnvironmentValues View::environment() const {
    // From the root down, without recursion: trees may be deep.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->parent_) chain.push_back(v);
    EnvironmentValues values;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& modifier : (*it)->modifiers_) modifier(values);
    return values;
}

View& View::transformEnvironment(std::function<void(EnvironmentValues&)> modifier) {
    if (modifier) modifiers_.push_back(std::move(modifier));
    return *this;
}

} // namespace Platform
