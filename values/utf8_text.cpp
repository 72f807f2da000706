#include "values/utf8_text.h"

#include "text/code_page.h"
#include "text/shown_text.h"

std::string utf8FromCodePage(const CodePage& codePage, const std::string& bytes) {
    std::string utf8(3 * bytes.size(), '\0');
    utf8.resize(codePageToUtf8(codePage, bytes.data(), bytes.size(), utf8.data(), utf8.size() + 1));
    return utf8;
}

bool codePageFromUtf8(const CodePage& codePage, const std::string& utf8, std::string* bytes,
                      std::string* error) {
    bytes->assign(utf8.size(), '\0');  // never more bytes than UTF-8 takes
    // What show and export print for an undefined byte (a C1 control, a Private Use Area code
    // point) is taken back as that byte, so that every byte of a name goes out and back.
    CodePageText converted = utf8ToCodePage(codePage, TextSource::Stored, utf8.data(), utf8.size(),
                                            bytes->data(), utf8.size() + 1);
    bytes->resize(converted.length);
    if (converted.refusal == TextRefusal::NotRefused) return true;
    char reason[128];
    describeRefusal(converted, reason, sizeof reason);
    *error = reason;
    return false;
}

std::string escapedForTerminal(const std::string& text) {
    std::string escaped(escapeControlCharacters(text.data(), text.size(), nullptr, 0), '\0');
    escapeControlCharacters(text.data(), text.size(), escaped.data(), escaped.size() + 1);
    return escaped;
}
