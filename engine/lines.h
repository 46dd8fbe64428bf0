// Ordered lists of text lines: the window lists, the parked and brought-in records, and the lines
// of the settings files all live in lists of this kind. A new line always goes to the end.
#pragma once

#include <cstddef>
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
    virtual void Clear() = 0;

    // Replaces every line with the lines of other (used by the settings loader, which builds the
    // new contents first so that a failed load leaves the list as it was).
    void Assign(const Lines& other);
    std::vector<std::string> ToVector() const;
};

// The plain in-memory list.
class TextList : public Lines {
  public:
    // The most lines a list holds; the class library's lists stop at 16380 entries.
    static constexpr int kDefaultCapacity = 16380;

    TextList() = default;
    explicit TextList(std::vector<std::string> lines);

    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Get(int index) const override;
    void Put(int index, std::string_view text) override;
    void Delete(int index) override;
    int Add(std::string_view text) override;
    void Clear() override { lines_.clear(); }

    // Tests lower the limit to reach "Unable to insert a line" without 16380 lines.
    void SetCapacity(int capacity) { capacity_ = capacity; }
    int Capacity() const { return capacity_; }

  private:
    void CheckIndex(int index) const;

    std::vector<std::string> lines_;
    int capacity_ = kDefaultCapacity;
};

}  // namespace tav
