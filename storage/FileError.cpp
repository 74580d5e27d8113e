/*
 * Turns failed file operations into TFileError exceptions with German display text; only creating
 * and opening name the file and the system's reason.
 */
#include "storage/FileError.h"

#include "storage/FileText.h"

namespace tarvimo {

void ThrowCannotCreate(const std::string& fileName, int error) {
    throw TFileError(FileErrorText("Datei \"%s\" kann nicht erstellt werden. %s", fileName, error));
}

void ThrowCannotOpen(const std::string& fileName, int error) {
    // The literal is split because a hex escape would swallow the following "ff" as more digits.
    throw TFileError(
        FileErrorText("Datei \"%s\" kann nicht ge\xC3\xB6"
                      "ffnet werden. %s",
                      fileName, error));
}

void ThrowWriteError() {
    throw TFileError("Stream-Schreibfehler");
}

void ThrowReadError() {
    throw TFileError("Stream-Lesefehler");
}

}  // namespace tarvimo
