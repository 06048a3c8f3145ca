/*
 * Turns SCPI header patterns into rows of nodes, then matches received program message units
 * against those rows in the order they were added. Add strips a trailing "?" and either keeps a
 * "*" common command as whole text, or flattens brackets so that each optional node becomes its
 * own colon-separated token with a short form (its capitals and digits) and a long form. Find
 * splits a unit into header and trimmed arguments, then tries each row in turn. Match walks nodes
 * against tokens recursively, skipping optional nodes and reading numeric suffixes. SplitUnits
 * cuts a whole message at semicolons before Find sees each unit.
 */
#include "ScpiDispatcher.h"

#include <algorithm>
#include <cctype>

namespace tarvex::sim {
namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Empty pieces are kept: "" gives one empty string and "A::B" gives "A", "", "B". Match does not
// skip empty tokens, so a received header with a doubled colon never matches.
std::vector<std::string> SplitColons(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t colon = s.find(':', start);
        const size_t end = colon == std::string_view::npos ? s.size() : colon;
        out.emplace_back(s.substr(start, end - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return out;
}

}  // namespace

void ScpiDispatcher::Add(std::string_view pattern, ScpiHandler handler) {
    Row row;
    row.handler = std::move(handler);
    // The query flag is taken off before anything else, so "*IDN?" and "STAT:OPER?" are both
    // stored without the "?".
    if (!pattern.empty() && pattern.back() == '?') {
        row.query = true;
        pattern.remove_suffix(1);
    }
    if (!pattern.empty() && pattern.front() == '*') {
        row.common = true;
        row.commonText = Upper(pattern);
        m_rows.push_back(std::move(row));
        return;
    }
    // "STATus:OPERation[:EVENt]" -> STATus, OPERation, [EVENt]
    std::string flat;
    // Each bracket opens its own token, and a colon right after the bracket is dropped. For
    // example "STATus:OPERation[:EVENt]" becomes "STATus:OPERation:[EVENt]". A leading bracket, as
    // in "[SENSe]:FREQ", yields a leading empty token that the loop below skips.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '[') {
            flat += ":[";
            if (i + 1 < pattern.size() && pattern[i + 1] == ':') ++i;
        } else {
            flat += pattern[i];
        }
    }
    for (std::string token : SplitColons(flat)) {
        if (token.empty()) continue;
        Node node;
        if (token.front() == '[') {
            node.optional = true;
            token = token.substr(1);
            if (!token.empty() && token.back() == ']') token.pop_back();
        }
        if (!token.empty() && token.back() == '#') {
            node.numericSuffix = true;
            token.pop_back();
        }
        // "OPERation" gives the short form "OPER" and "DISPlay" gives "DISP". Both forms are
        // compared in upper case, so received headers are case-insensitive.
        for (char c : token) {
            if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)))
                node.shortForm += c;
        }
        node.longForm = Upper(token);
        row.nodes.push_back(std::move(node));
    }
    m_rows.push_back(std::move(row));
}

bool ScpiDispatcher::Match(const std::vector<Node>& nodes, size_t n, const std::vector<std::string>& tokens,
                           size_t t, int* suffix) {
    // All pattern nodes are used up here, so the match succeeds only if every token was used too.
    // A header with extra trailing nodes never matches a shorter pattern.
    if (n == nodes.size()) return t == tokens.size();
    const Node& node = nodes[n];
    if (t < tokens.size()) {
        std::string token = Upper(tokens[t]);
        int value = 1;
        // Trailing digits are read as the suffix only on nodes marked "#". For example "MEAS2"
        // gives the value 2 and the token "MEAS". More than six trailing digits stay in the token,
        // so it fails to match. With no digits the value stays 1.
        if (node.numericSuffix) {
            size_t digits = token.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(token[digits - 1])))
                --digits;
            if (digits < token.size() && token.size() - digits <= 6) {
                value = std::stoi(token.substr(digits));
                token.resize(digits);
            }
        }
        if (token == node.shortForm || token == node.longForm) {
            int inner = -1;
            // The rest is matched first, so a deeper numbered node reports its suffix through
            // inner and overrides this node's value. -1 means no numbered node was seen.
            if (Match(nodes, n + 1, tokens, t + 1, &inner)) {
                // The last numbered node of the pattern gives the suffix.
                *suffix = inner >= 0 ? inner : (node.numericSuffix ? value : -1);
                return true;
            }
        }
    }
    // Reached when the token is missing, does not match, or the remaining nodes fail. An optional
    // node is then skipped without using a token, which gives backtracking: "STAT:OPER?" matches
    // "STATus:OPERation[:EVENt]?".
    return node.optional && Match(nodes, n + 1, tokens, t, suffix);
}

// The header is the first whitespace-delimited word. call->header keeps it as received, including
// any "?" and leading colon, for error texts and IsRefused.
const ScpiHandler* ScpiDispatcher::Find(std::string_view unit, ScpiCall* call) const {
    size_t i = 0;
    while (i < unit.size() && std::isspace(static_cast<unsigned char>(unit[i])))
        ++i;
    size_t end = i;
    while (end < unit.size() && !std::isspace(static_cast<unsigned char>(unit[end])))
        ++end;
    std::string_view header = unit.substr(i, end - i);
    std::string_view args = unit.substr(end);
    while (!args.empty() && std::isspace(static_cast<unsigned char>(args.front())))
        args.remove_prefix(1);
    while (!args.empty() && std::isspace(static_cast<unsigned char>(args.back())))
        args.remove_suffix(1);
    call->header = std::string(header);
    call->arguments = std::string(args);
    call->suffix = 1;
    const bool query = !header.empty() && header.back() == '?';
    if (query) header.remove_suffix(1);
    // The leading colon is stripped after the query check, so ":STAT:OPER?" and "STAT:OPER?" give
    // the same tokens.
    if (!header.empty() && header.front() == ':') header.remove_prefix(1);
    const std::vector<std::string> tokens = SplitColons(header);
    // The first row that matches wins, so registration order decides between overlapping patterns.
    for (const Row& row : m_rows) {
        if (row.query != query) continue;
        if (row.common) {
            // Common commands are compared whole, ignoring case. Their suffix stays at the default
            // 1 set above.
            if (Upper(header) == row.commonText) return &row.handler;
            continue;
        }
        int suffix = -1;
        if (Match(row.nodes, 0, tokens, 0, &suffix)) {
            // A row with no numbered node reports -1, which becomes the documented default of 1.
            call->suffix = suffix < 0 ? 1 : suffix;
            return &row.handler;
        }
    }
    return nullptr;
}

// Tracks whether a quoted string is open so that semicolons inside '...' or "..." do not split. A
// quote closes only on the same character that opened it.
std::vector<std::string> ScpiDispatcher::SplitUnits(std::string_view message) {
    std::vector<std::string> units;
    std::string current;
    char quote = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#' && i + 1 < message.size() && message[i + 1] >= '1' && message[i + 1] <= '9') {
            // A definite-length block parameter is copied whole.
            const size_t digits = static_cast<size_t>(message[i + 1] - '0');
            // For example "#15hello" gives digits 1, len "5" and total 2+1+5=8, so all eight bytes
            // are copied even if they contain ';' or quotes. If the length digits run past the
            // message or are not all digits, the '#' falls through and is kept as an ordinary
            // character. take clamps a block that is cut short to the end of the message.
            if (i + 2 + digits <= message.size()) {
                const std::string len(message.substr(i + 2, digits));
                if (std::all_of(len.begin(), len.end(), ::isdigit)) {
                    const size_t total = 2 + digits + std::stoul(len);
                    const size_t take = std::min(total, message.size() - i);
                    current.append(message.substr(i, take));
                    // This leaves i on the block's last byte, and the loop's ++i moves past it.
                    i += take - 1;
                    continue;
                }
            }
        } else if (c == ';') {
            // Empty units are pushed here and dropped afterwards with any that hold only
            // whitespace. So "*RST;;*CLS" gives two units, and a trailing ';' adds none.
            units.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    units.push_back(current);
    units.erase(
        std::remove_if(units.begin(), units.end(),
                       [](const std::string& u) { return std::all_of(u.begin(), u.end(), ::isspace); }),
        units.end());
    return units;
}

}  // namespace tarvex::sim
