#pragma once
// The errors of the file layer. what() is UTF-8 text for display, worded as the
// program's own messages ("Datei "..." kann nicht erstellt werden. ...",
// "Stream-Schreibfehler").

#include <stdexcept>
#include <string>

namespace tarvimo {

class TFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save that was to replace one known version of the file found another one on disk
// (someone else wrote it since it was read) and wrote nothing.
class TFileChanged : public TFileError {
public:
    using TFileError::TFileError;
};

[[noreturn]] void ThrowCannotCreate(const std::string& fileName, int error);
[[noreturn]] void ThrowCannotOpen(const std::string& fileName, int error);
[[noreturn]] void ThrowWriteError();
[[noreturn]] void ThrowReadError();

}  // namespace tarvimo
