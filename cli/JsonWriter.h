#pragma once
// A small writer of one JSON document: objects, arrays, strings, numbers, booleans, null.
// Strings are UTF-8 (cells go through Cp1252ToUtf8 first): quotes, backslashes and control
// characters are escaped, bytes that are not UTF-8 become U+FFFD, the rest is written as it is.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tarvimo::cli {

class TJsonWriter {
public:
    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The name of the next member of the object being written.
    TJsonWriter& Key(std::string_view name);
    TJsonWriter& String(std::string_view text);
    TJsonWriter& Number(std::int64_t value);
    TJsonWriter& Bool(bool value);
    TJsonWriter& Null();

    // The document so far (since the last WriteOut); complete once every object and array
    // is ended.
    const std::string& Text() const { return text_; }
    // Writes the text so far to `out` and lets it go, so a long document needs no memory of
    // its whole; the document goes on where it was.
    void WriteOut(std::FILE* out);

private:
    void BeforeValue();

    std::string text_;
    std::vector<bool> firstInLevel_;  // per open object or array: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace tarvimo::cli
