#pragma once
// The heading outline of a Markdown text, from a quick line scan (no Markdown parse).

#include <Platform/UUID.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QuenfoldKit {

/// One heading of an outline. Equal only when all fields are, `id` included, so items of two
/// scans of the same text never compare equal.
class OutlineItem {
public:
    OutlineItem(Platform::UUID id, int level, std::string title, std::int64_t lineNumber)
        : id_(id), level_(level), title_(std::move(title)), lineNumber_(lineNumber) {}

    /// Fresh and random for every item.
    const Platform::UUID& id() const noexcept { return id_; }
    /// 1 to 6 for number-sign headings; 1 or 2 for underlined ones.
    int level() const noexcept { return level_; }
    /// The heading's text as written, Markdown not interpreted.
    const std::string& title() const noexcept { return title_; }
    /// 0-based index of the heading's line when the text is split at every line feed.
    std::int64_t lineNumber() const noexcept { return lineNumber_; }

    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;

private:
    Platform::UUID id_;
    int level_;
    std::string title_;
    std::int64_t lineNumber_;
};

namespace OutlineService {

/// The headings of a Markdown text in line order: number-sign headings and lines underlined by
/// "===" or "---", outside backtick code fences.
std::vector<OutlineItem> parse(std::string_view markdown);

} // namespace OutlineService

} // namespace QuenfoldKit
