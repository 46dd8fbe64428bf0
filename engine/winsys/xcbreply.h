// Ownership of xcb replies: xcb hands out malloc'ed replies that the caller must free.
#pragma once

#include <cstdlib>
#include <memory>

namespace tav {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace tav
