#pragma once
// The environment of the declarative user-interface framework, reduced to what the library hands
// to a host's views: values by key that a view inherits from the view around it and can replace
// for itself and everything inside it.
//
// A key is a type with a value type and a default:
//     struct MyKey { using Value = int; static Value defaultValue() { return 0; } };
// Libraries keep their keys private and offer typed accessors over `get`/`set`.

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Platform {

template <class K>
concept EnvironmentKey = requires {
    typename K::Value;
    { K::defaultValue() } -> std::convertible_to<typename K::Value>;
};

/// A value: copying it copies the set of values (cheaply; stored values are immutable and shared).
class EnvironmentValues {
public:
    /// The value set for `K`, or `K::defaultValue()` when none was set.
    template <EnvironmentKey K>
    typename K::Value get() const {
        auto it = values_.find(keyId<K>());
        if (it == values_.end()) return K::defaultValue();
        return *static_cast<const typename K::Value*>(it->second.get());
    }
    template <EnvironmentKey K>
    void set(typename K::Value value) {
        values_[keyId<K>()] = std::make_shared<const typename K::Value>(std::move(value));
    }

private:
    // One address per key type, the same in every translation unit.
    template <class K>
    static const void* keyId() {
        static const char id = 0;
        return &id;
    }
    std::map<const void*, std::shared_ptr<const void>> values_;
};

/// A node of a view tree. Views own the views inside them; a view's environment is its parent's
/// (a root starts from the defaults) after the view's own modifiers, applied in order.
class View {
public:
    View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    /// A new view inside this one.
    View& addChild();
    View* parent() const noexcept { return parent_; }
    const std::vector<std::unique_ptr<View>>& children() const noexcept { return children_; }

    /// The environment this view reads.
    EnvironmentValues environment() const;

    /// Changes the environment of this view and of everything inside it.
    View& transformEnvironment(std::function<void(EnvironmentValues&)> modifier);
    /// Sets `K` to `value` for this view and everything inside it.
    template <EnvironmentKey K>
    View& environment(typename K::Value value) {
        return transformEnvironment(
            [v = std::move(value)](EnvironmentValues& values) { values.template set<K>(v); });
    }

private:
    View* parent_ = nullptr;
    std::vector<std::unique_ptr<View>> children_;
    std::vector<std::function<void(EnvironmentValues&)>> modifiers_;
};

} // namespace Platform
