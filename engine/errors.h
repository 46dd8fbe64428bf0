// The class library's errors: one exception family whose message is the exact text the user sees
// in the standard error box (which appends the full stop).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tav {

class LibraryError : public std::runtime_error {
  public:
    explicit LibraryError(const std::string& message) : std::runtime_error(message) {}
};

// A list index out of range, or a list that cannot take another line.
class ListError : public LibraryError {
  public:
    using LibraryError::LibraryError;
    static ListError IndexOutOfBounds() { return ListError("List index out of bounds"); }
    static ListError CannotInsert() { return ListError("Unable to insert a line"); }
};

// Text that is not a decimal integer.
class ConvertError : public LibraryError {
  public:
    using LibraryError::LibraryError;
    static ConvertError NotAnInteger(std::string_view text) {
        return ConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
};

// Settings-file errors: opening, creating, reading and writing.
class FileError : public LibraryError {
  public:
    using LibraryError::LibraryError;
    static FileError CannotOpen(std::string_view path) {
        return FileError("Cannot open file " + std::string(path));
    }
    static FileError CannotCreate(std::string_view path) {
        return FileError("Cannot create file " + std::string(path));
    }
    static FileError WriteError() { return FileError("Stream write error"); }
    static FileError LineTooLong() { return FileError("Line too long"); }
};

// Decimal text to a signed integer, the class library's way: optional "-", digits only, no
// blanks; anything else (an empty text included) raises ConvertError with the text.
long long StrToInt(std::string_view text);

}  // namespace tav
