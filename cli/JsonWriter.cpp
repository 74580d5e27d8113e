#include "cli/JsonWriter.h"

#include <cstdio>

#include "core/Utf8.h"

namespace tarvimo::cli {

namespace {

// Written as it is: printable ASCII other than the quote and the backslash.
bool IsPlain(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
}

}  // namespace

// For {"a":1,"b":2} the key "a" finds its level empty and gets no comma, the 1 follows a key and
// gets none, and the key "b" gets one.
void TJsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!firstInLevel_.empty()) {
        if (!firstInLevel_.back()) text_ += ',';
        firstInLevel_.back() = false;
    }
}

TJsonWriter& TJsonWriter::BeginObject() {
    BeforeValue();
    text_ += '{';
    // Pushed after BeforeValue, so that the comma is settled in the enclosing level and the new
    // one starts empty.
    firstInLevel_.push_back(true);
    return *this;
}

TJsonWriter& TJsonWriter::EndObject() {
    text_ += '}';
    firstInLevel_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    BeforeValue();
    text_ += '[';
    firstInLevel_.push_back(true);
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    text_ += ']';
    firstInLevel_.pop_back();
    return *this;
}

TJsonWriter& TJsonWriter::Key(std::string_view name) {
    BeforeValue();
    // Member names are the program's own plain words; anything else is escaped as a string.
    bool plain = true;
    for (char c : name) plain = plain && IsPlain(c);
    if (plain) {
        text_ += '"';
        text_ += name;
        text_ += "\":";
        afterKey_ = true;
        return *this;
    }
    afterKey_ = true;  // String's BeforeValue then adds no comma again
    String(name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view text) {
    BeforeValue();
    text_ += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain printable ASCII, most of any cell, is copied a run at a time.
        std::size_t plain = i;
        while (plain < text.size() && IsPlain(text[plain])) ++plain;
        if (plain > i) {
            text_.append(text, i, plain - i);
            i = plain - 1;
            continue;
        }
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Bytes that are not UTF-8 (a program's raw output) become U+FFFD, so the document stays valid.
            const std::size_t length = tarvimo::Utf8SequenceAt(text, i);
            if (length == 0) {
                text_ += "\xEF\xBF\xBD";
            } else {
                text_.append(text.substr(i, length));
                i += length - 1;
            }
            continue;
        }
        switch (c) {
            case '"':
                text_ += "\\\"";
                break;
            case '\\':
                text_ += "\\\\";
                break;
            case '\n':
                text_ += "\\n";
                break;
            case '\r':
                text_ += "\\r";
                break;
            case '\t':
                text_ += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    text_ += escaped;
                } else {
                    text_ += c;
                }
        }
    }
    text_ += '"';
    return *this;
}

void TJsonWriter::WriteOut(std::FILE* out) {
    std::fwrite(text_.data(), 1, text_.size(), out);
    text_.clear();
}

TJsonWriter& TJsonWriter::Number(std::int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

}  // namespace tarvimo::cli
