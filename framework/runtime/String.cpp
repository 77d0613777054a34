#include "String.h"

#include <algorithm>
#include <utility>

namespace {
// Shared by every empty String, and held here as well, so that it is never taken.
const std::shared_ptr<std::string>& EmptyBytes() {
    static const auto empty = std::make_shared<std::string>();
    return empty;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The characters of Unicode's Bidi_Control: the letter marks, the embeddings and overrides with
// their pop, and the isolates with theirs.
constexpr std::string_view kBidiControls[] = {"\u061C", "\u200E", "\u200F", "\u202A", "\u202B", "\u202C",
                                              "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};
constexpr std::string_view kFirstStrongIsolate = "\u2068", kPopIsolate = "\u2069";

// The line and paragraph breaks, in UTF-8: where the bidirectional algorithm ends a paragraph
// (LF, CR, FS, GS, RS, NEXT LINE, PARAGRAPH SEPARATOR), and where Unicode's line breaking or Qt
// breaks a line (VT, FF, LINE SEPARATOR). Each is shown as the one sign.
constexpr std::string_view kBreaks[] = {"\n", "\v", "\f", "\r", "\x1C", "\x1D", "\x1E", "\u0085", "\u2028", "\u2029"};
constexpr std::string_view kBreakSign = "\u23CE";  // RETURN SYMBOL
}  // namespace

String::String() : bytes_(EmptyBytes()) {}
String::String(const char* text) : bytes_(std::make_shared<std::string>(text)) {}
String::String(std::string text) : bytes_(std::make_shared<std::string>(std::move(text))) {}
String::String(std::string_view text) : bytes_(std::make_shared<std::string>(text)) {}
String::String(String&& other) noexcept : bytes_(std::exchange(other.bytes_, EmptyBytes())) {}

String& String::operator=(String&& other) noexcept {
    if (this != &other) bytes_ = std::exchange(other.bytes_, EmptyBytes());
    return *this;
}

std::string String::TakeBytes() {
    std::string bytes = bytes_.use_count() == 1 ? std::move(*bytes_) : *bytes_;
    bytes_ = EmptyBytes();
    return bytes;
}

String RuntimeAddString(const String& first, const String& second) {
    std::string joined;
    joined.reserve(first.Size() + second.Size());
    joined.append(first.View()).append(second.View());
    return String(std::move(joined));
}

int RuntimeStringCompareIgnoringCase(const String& a, const String& b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string_view x = a.View(), y = b.View();
    const auto [at, other] = std::mismatch(x.begin(), x.end(), y.begin(), y.end(),
                                           [&](char p, char q) { return lower(p) == lower(q); });
    if (at == x.end()) return other == y.end() ? 0 : -1;
    if (other == y.end()) return 1;
    const unsigned char p = static_cast<unsigned char>(lower(*at)), q = static_cast<unsigned char>(lower(*other));
    return p < q ? -1 : 1;
}

String StringDBCSRight(const String& text, int characters) {
    const std::string_view bytes = text.View();
    size_t start = bytes.size();
    for (int counted = 0; counted < characters && start > 0; ++counted) {
        --start;
        while (start > 0 && IsContinuationByte(bytes[start])) --start;
    }
    return String(bytes.substr(start));
}

String runCStr(long long value) { return String(std::to_string(value)); }

// A pop directional isolate ends the isolate that was opened last and not yet ended, and with
// it every embedding and override opened inside it. So the isolate around the text is ended by
// its own pop once the text's own open isolates have theirs; a pop of the text that would end
// it early ends an isolate put before that pop instead. With its breaks shown as signs, the
// text is one paragraph, which one isolate holds whole.
String StringIsolated(const String& text) {
    const std::string_view bytes = text.View();
    const auto holds = [bytes](std::string_view part) { return bytes.find(part) != std::string_view::npos; };
    if (std::none_of(std::begin(kBidiControls), std::end(kBidiControls), holds) &&
        std::none_of(std::begin(kBreaks), std::end(kBreaks), holds))
        return text;
    std::string isolated(kFirstStrongIsolate);
    size_t open = 0;  // the text's isolates not yet ended
    for (size_t at = 0; at < bytes.size();) {
        const std::string_view rest = bytes.substr(at);
        const auto* found = std::find_if(std::begin(kBreaks), std::end(kBreaks),
                                         [rest](std::string_view line) { return rest.starts_with(line); });
        if (found != std::end(kBreaks)) {
            isolated.append(kBreakSign);
            at += found->size();
            continue;
        }
        if (rest.starts_with("\u2066") || rest.starts_with("\u2067") || rest.starts_with(kFirstStrongIsolate)) ++open;
        if (rest.starts_with(kPopIsolate)) {
            if (open == 0) isolated.append(kFirstStrongIsolate);
            else --open;
        }
        isolated.push_back(bytes[at++]);
    }
    for (; open > 0; --open) isolated.append(kPopIsolate);
    isolated.append(kPopIsolate);
    return String(std::move(isolated));
}
