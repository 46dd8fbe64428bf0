// An icon image with a numeric handle made on demand, which the notification record carries and
// the notification area resolves back to the image.
#pragma once

#include <QImage>

#include <cstdint>

namespace tav {

class TIcon {
  public:
    TIcon() = default;
    explicit TIcon(const QImage& image) : image_(image) {}
    ~TIcon();
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    bool Empty() const { return image_.isNull(); }
    // Copies other's image; no icon (nullptr) empties this one.
    void Assign(const TIcon* other);
    // Reads image data straight into the icon (what loading a stored icon does).
    void LoadFromImage(const QImage& image);
    const QImage& Image() const { return image_; }

    // The handle of the current image, made on first use and kept until the image changes;
    // 0 for an empty icon. It fits in 16 bits.
    std::uint32_t Handle();

    // The image behind a live handle, or nullptr.
    static const QImage* FromHandle(std::uint32_t handle);

  private:
    void ReleaseHandle();

    QImage image_;
    std::uint16_t handle_ = 0;
};

}  // namespace tav
