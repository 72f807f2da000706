// Between UTF-8 (arguments, documents, the terminal) and the record's name in the chosen code
// page (text/code_page.h); every text printed passes through the one escaping function
// (text/shown_text.h).
#pragma once

#include <string>

#include "text/code_page.h"

// The name's code-page bytes as UTF-8; an undefined byte as its stand-in.
std::string utf8FromCodePage(const CodePage& codePage, const std::string& bytes);

// UTF-8 text as code-page bytes, a stand-in as its byte. On failure returns false with the
// reason, naming the character and the code page, in `error`.
bool codePageFromUtf8(const CodePage& codePage, const std::string& utf8, std::string* bytes,
                      std::string* error);

// `text` with its control characters escaped, for a terminal.
std::string escapedForTerminal(const std::string& text);
