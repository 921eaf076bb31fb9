#pragma once
// The text a chain of rewriting passes works on (library-internal).
//
// Each pass reads the current text and writes its result into the other of two buffers, which
// keep their capacity from pass to pass. A render of a large document thus touches two
// text-sized allocations instead of a fresh one per pass; fresh memory costs a page fault per
// page, which for big texts outweighs the passes themselves.

#include <string>
#include <string_view>
#include <utility>

namespace QuenfoldKit {

class PassBuffers {
public:
    /// Starts from `source`, which must outlive the first committed pass.
    explicit PassBuffers(std::string_view source) : text_(source) {}
    PassBuffers(const PassBuffers&) = delete;
    PassBuffers& operator=(const PassBuffers&) = delete;

    std::string_view text() const noexcept { return text_; }

    /// The empty buffer the next pass writes into; never the one text() reads from.
    std::string& next() {
        std::string& b = current_ == 0 ? buffers_[1] : buffers_[0];
        b.clear();
        return b;
    }
    /// Makes what was written into next() the current text.
    void commit() {
        current_ = current_ == 0 ? 1 : 0;
        text_ = buffers_[current_];
    }
    /// Runs `pass(text, out)`, which returns false when it leaves the text as it is (and then
    /// need not have written anything).
    template <class Pass>
    void run(Pass&& pass) {
        if (pass(text(), next())) commit();
    }
    /// Frees the buffer that the current text is not in.
    void releaseSpare() {
        std::string& spare = current_ == 0 ? buffers_[1] : buffers_[0];
        std::string().swap(spare);
    }
    /// Frees both buffers; the text is empty from then on.
    void release() {
        text_ = {};
        current_ = -1;
        for (std::string& b : buffers_) std::string().swap(b);
    }
    /// The current text, as a string of its own.
    std::string take() {
        if (current_ < 0) return std::string(text_);
        std::string out = std::move(buffers_[current_]);
        text_ = {};
        current_ = -1;
        return out;
    }

private:
    std::string_view text_;
    std::string buffers_[2];
    int current_ = -1; // -1: text_ is the source
};

} // namespace QuenfoldKit
