// Ordered lists of text lines: the window lists, the parked and brought-in records, and the lines
// of the settings files all live in lists of this kind. A new line always goes to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// The operations every list of lines offers. The pager's visible window list implements it over
// its widget; everything else uses TextList. A bad index raises ListError "List index out of
// bounds"; every stored line is a short string (cut at 255 characters).
class Lines {
  public:
    virtual ~Lines() = default;
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, std::string_view text) = 0;
    virtual void Delete(int index) = 0;
    // Appends a line and returns its index; ListError "Unable to insert a line" when full.
    virtual int Add(std::string_view text) = 0;
    // Puts a line before line index (at the end for index == Count()); the same errors as Add,
    // and the index error for an index outside 0..Count().
    virtual void Insert(int index, std::string_view text);
    virtual void Clear() = 0;

    // Changes whenever a line is written, added, inserted, deleted or the list is cleared, so a
    // caller that keeps a copy of the lines can tell whether anyone else wrote them since.
    std::uint64_t Revision() const { return revision_; }

    // Replaces every line with the lines of other (used by the settings loader, which builds the
    // new contents first so that a failed load leaves the list as it was).
    void Assign(const Lines& other);
    std::vector<std::string> ToVector() const;

  protected:
    void Touch() { ++revision_; }

  private:
    std::uint64_t revision_ = 0;
};

// The plain in-memory list.
class TextList : public Lines {
  public:
    // The most lines a list holds; the class library's lists stop at 16380 entries.
    static constexpr int kDefaultCapacity = 16380;

    TextList() = default;
    explicit TextList(const std::vector<std::string>& lines);

    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Get(int index) const override;
    void Put(int index, std::string_view text) override;
    void Delete(int index) override;
    int Add(std::string_view text) override;
    void Insert(int index, std::string_view text) override;
    void Clear() override {
        lines_.clear();
        Touch();
    }
    // Line index without a copy; the index is not checked.
    const std::string& At(int index) const { return lines_[static_cast<std::size_t>(index)]; }

    // Tests lower the limit to reach "Unable to insert a line" without 16380 lines.
    void SetCapacity(int capacity) { capacity_ = capacity; }
    int Capacity() const { return capacity_; }

  private:
    void CheckIndex(int index) const;

    std::vector<std::string> lines_;
    int capacity_ = kDefaultCapacity;
};

}  // namespace tav
