/*
 * Reads a scenario's JSON text into a tree of Nodes that keep their line numbers, then checks that
 * tree key by key and range by range to build a ScenarioSpec. Parse drives it: nlohmann's
 * sax_parse reads the characters through CountingIterator, which updates a LineCounter that
 * TreeBuilder reads whenever it makes a Node. A syntax error is reported at the counter's current
 * line. A checking fault is thrown as Fault by Fail and caught in Parse, and either one becomes
 * "name:line: what". LoadScenario and ParseScenario differ only in where the text comes from and
 * which folder relative replay paths start from.
 */
#include "ScenarioFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tarvex::sim {
namespace {

// ---- JSON with line numbers ----------------------------------------------
// nlohmann's SAX parser reads the text through this iterator, which counts
// lines; every value of the tree keeps the line of its last character read.

struct LineCounter {
    int line = 1;
    // Nodes take this line rather than `line`, so a value is dated by its own last character even
    // after the parser has moved over the blanks and newlines that follow it.
    int tokenLine = 1;  // line of the last character that was not blank
};

// Counting happens only in pre-increment. Copies share the same LineCounter pointer, so a postfix
// increment counts too, and equality compares positions only.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* at, LineCounter* counter) : m_at(at), m_counter(counter) {}
    const char& operator*() const { return *m_at; }
    CountingIterator& operator++() {
        if (*m_at == '\n') {
            ++m_counter->line;
        } else if (*m_at != ' ' && *m_at != '\t' && *m_at != '\r') {
            m_counter->tokenLine = m_counter->line;
        }
        ++m_at;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return m_at == other.m_at; }
    bool operator!=(const CountingIterator& other) const { return m_at != other.m_at; }

private:
    const char* m_at = nullptr;
    LineCounter* m_counter = nullptr;
};

// A Bool keeps its value in `number` as 0 or 1. `integer` tells integer JSON forms from floats, so
// "count" can insist on a whole number. `members` keeps repeated keys, so Members can report them.
struct Node {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    int line = 0;
    double number = 0;
    bool integer = false;
    std::string text;
    std::vector<std::pair<std::string, Node>> members;  // in file order
    std::vector<Node> items;
};

// Objects and arrays are pushed on m_stack when they open and moved into their parent, or into
// `root`, when they close. Scalars are attached as soon as they are read.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TreeBuilder(const LineCounter& counter) : m_counter(counter) {}

    bool null() override { return Put(Node{}); }
    bool boolean(bool value) override {
        Node n;
        n.kind = Node::Kind::Bool;
        n.number = value;
        return Put(std::move(n));
    }
    // Integers become doubles; the range checks in NumberIn work on that double.
    bool number_integer(number_integer_t value) override { return Number(static_cast<double>(value), true); }
    bool number_unsigned(number_unsigned_t value) override {
        return Number(static_cast<double>(value), true);
    }
    bool number_float(number_float_t value, const string_t&) override { return Number(value, false); }
    bool string(string_t& value) override {
        Node n;
        n.kind = Node::Kind::String;
        n.text = value;
        return Put(std::move(n));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        Node n;
        n.kind = Node::Kind::Object;
        // The container's line is set when it opens. Put fills only a zero line, so the container
        // keeps this line instead of the line of its closing bracket.
        n.line = m_counter.tokenLine;
        m_stack.push_back(std::move(n));
        return true;
    }
    bool key(string_t& value) override {
        m_keys.push_back(value);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        Node n;
        n.kind = Node::Kind::Array;
        n.line = m_counter.tokenLine;
        m_stack.push_back(std::move(n));
        return true;
    }
    bool end_array() override { return Close(); }
    // Only the text after "column N: " is kept, since Parse adds the line from the counter. If
    // there is no such pattern, the whole message is kept. Returning false ends sax_parse with
    // false.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 5: syntax error ..."
        const size_t column = what.find("column");
        const size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
        m_error = colon == std::string::npos ? what : what.substr(colon + 2);
        return false;
    }

    Node root;
    std::string m_error;

private:
    bool Number(double value, bool integer) {
        Node n;
        n.kind = Node::Kind::Number;
        n.number = value;
        n.integer = integer;
        return Put(std::move(n));
    }
    // Keys and containers nest as stacks. In {"a": {"b": 1}}, "a" is pushed, then the inner object
    // opens and "b" is pushed. Putting 1 pops "b", and closing the inner object puts it under "a"
    // and pops "a".
    bool Put(Node n) {
        if (n.line == 0) n.line = m_counter.tokenLine;
        if (m_stack.empty()) {
            root = std::move(n);
            return true;
        }
        Node& parent = m_stack.back();
        if (parent.kind == Node::Kind::Object) {
            parent.members.emplace_back(std::move(m_keys.back()), std::move(n));
            m_keys.pop_back();
        } else {
            parent.items.push_back(std::move(n));
        }
        return true;
    }
    // A container reaches its parent only once it is complete, so its members are all in place by
    // then.
    bool Close() {
        Node n = std::move(m_stack.back());
        m_stack.pop_back();
        return Put(std::move(n));
    }

    const LineCounter& m_counter;
    std::vector<Node> m_stack;
    std::vector<std::string> m_keys;
};

// ---- checking --------------------------------------------------------------

struct Fault {
    int line;
    std::string what;
};

// Fault carries the node's line; only Parse catches it.
[[noreturn]] void Fail(const Node& at, const std::string& what) {
    throw Fault{at.line, what};
}

const char* KindName(Node::Kind k) {
    switch (k) {
        case Node::Kind::Null:
            return "null";
        case Node::Kind::Bool:
            return "true or false";
        case Node::Kind::Number:
            return "a number";
        case Node::Kind::String:
            return "a text";
        case Node::Kind::Array:
            return "a list";
        case Node::Kind::Object:
            return "an object";
    }
    return "?";
}

// The members of an object, each taken at most once; unknown keys are faults.
class Members {
public:
    // Rejects a non-object, any key not in `known` and any repeated key, each at the offending
    // value's line. m_seen points into object.members, so the Node tree must outlive this Members.
    Members(const Node& object, const std::string& what, std::initializer_list<const char*> known)
        : m_object(object) {
        if (object.kind != Node::Kind::Object)
            Fail(object, what + " must be an object, not " + KindName(object.kind));
        for (const auto& [key, value] : object.members) {
            bool ok = false;
            for (const char* k : known)
                ok |= key == k;
            if (!ok) Fail(value, "unknown key \"" + key + "\" in " + what);
            if (!m_seen.emplace(key, &value).second) Fail(value, "\"" + key + "\" given twice in " + what);
        }
    }
    const Node* Find(const char* key) const {
        const auto it = m_seen.find(key);
        return it == m_seen.end() ? nullptr : it->second;
    }
    // A missing key is reported at the line of the object that lacks it; Fail does not return.
    const Node& Need(const char* key, const std::string& what) const {
        if (const Node* n = Find(key)) return *n;
        Fail(m_object, what + " needs \"" + key + "\"");
    }

private:
    const Node& m_object;
    std::map<std::string, const Node*> m_seen;
};

// Upper bound for times in seconds, and ×1000 for milliseconds; NumberIn leaves it out of
// messages.
constexpr double kLongest_s = 7 * 24 * 3600.0;  // far beyond any test
constexpr int64_t kMostRepetitions = 10000000;

// Accepts a finite number in [low, high], or in (low, high] when lowOpen. Example: a "duration_s"
// of 0 with lowOpen fails with "\"duration_s\" must be above 0"; the upper bound is not shown
// because it is kLongest_s.
double NumberIn(const Node& n, const char* key, double low, double high, bool lowOpen = false) {
    if (n.kind != Node::Kind::Number)
        Fail(n, std::string("\"") + key + "\" must be a number, not " + KindName(n.kind));
    if (!std::isfinite(n.number) || n.number > high || n.number < low || (lowOpen && n.number == low)) {
        std::ostringstream range;
        range << (lowOpen ? "above " : "from ") << low;
        // Times are only bounded so that their sums stay exact; the bound is not worth a mention.
        if (high != kLongest_s && high != kLongest_s * 1000) range << (lowOpen ? " up to " : " to ") << high;
        Fail(n, std::string("\"") + key + "\" must be " + range.str());
    }
    return n.number;
}

// An absent key gives an empty list. Each entry needs start_s of 0 or more and duration_s above 0.
std::vector<WindowSpec> Windows(const Members& m, const char* key) {
    std::vector<WindowSpec> out;
    const Node* list = m.Find(key);
    if (!list) return out;
    if (list->kind != Node::Kind::Array) Fail(*list, std::string("\"") + key + "\" must be a list");
    for (const Node& item : list->items) {
        const Members w(item, std::string("an entry of \"") + key + "\"", {"start_s", "duration_s"});
        WindowSpec spec;
        spec.start_s = NumberIn(w.Need("start_s", "a window"), "start_s", 0, kLongest_s);
        spec.duration_s = NumberIn(w.Need("duration_s", "a window"), "duration_s", 0, kLongest_s, true);
        out.push_back(spec);
    }
    return out;
}

// "count" defaults to 1 and must be written as an integer: 2.0 parses as a float and is rejected.
// A count above 1 needs period_ms no shorter than duration_ms. For example, count 2 with duration
// 20 and period 190 passes, but period 10 fails. With count 1, period_ms is not compared with
// duration_ms.
EventSpec Event(const Node& item) {
    const Members e(item, "an event", {"start_s", "duration_ms", "level_dbuv", "count", "period_ms"});
    EventSpec spec;
    spec.start_s = NumberIn(e.Need("start_s", "an event"), "start_s", 0, kLongest_s);
    spec.duration_ms = NumberIn(e.Need("duration_ms", "an event"), "duration_ms", 0, kLongest_s * 1000, true);
    spec.level_dBuV = NumberIn(e.Need("level_dbuv", "an event"), "level_dbuv", -50, 200);
    if (const Node* count = e.Find("count")) {
        if (count->kind != Node::Kind::Number || !count->integer)
            Fail(*count, "\"count\" must be a whole number");
        spec.count = static_cast<int64_t>(NumberIn(*count, "count", 1, kMostRepetitions));
    }
    if (const Node* period = e.Find("period_ms")) {
        spec.period_ms = NumberIn(*period, "period_ms", 0, kLongest_s * 1000, true);
    } else if (spec.count > 1) {
        Fail(item, "an event with \"count\" above 1 needs \"period_ms\"");
    }
    if (spec.count > 1 && spec.period_ms < spec.duration_ms)
        Fail(item, "\"period_ms\" is shorter than \"duration_ms\": the repetitions would overlap");
    return spec;
}

// A replay channel returns early with only its path and optional frequency, and may not have noise
// or events. Its path is joined to `folder` when relative, and only the file's existence is
// checked here. Otherwise "noise" with "level_dbuv" is required, and spread_db stays 0 unless
// given.
ChannelSpec Channel(const Node& item, const std::filesystem::path& folder) {
    const Members c(item, "a channel", {"frequency_khz", "noise", "events", "replay"});
    ChannelSpec spec;
    if (const Node* f = c.Find("frequency_khz"))
        spec.frequency_kHz = NumberIn(*f, "frequency_khz", 9, 1000000);
    if (const Node* replay = c.Find("replay")) {
        if (replay->kind != Node::Kind::String || replay->text.empty())
            Fail(*replay, "\"replay\" must name a measurement file");
        if (c.Find("noise") || c.Find("events"))
            Fail(*replay, "a channel that replays a file has no \"noise\" or \"events\"");
        std::filesystem::path p(replay->text);
        if (p.is_relative()) p = folder / p;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec))
            Fail(*replay, "cannot read the replay file " + p.string());
        spec.replayPath = p.string();
        return spec;
    }
    const Members noise(c.Need("noise", "a channel without \"replay\""), "\"noise\"",
                        {"level_dbuv", "spread_db"});
    spec.noiseLevel_dBuV = NumberIn(noise.Need("level_dbuv", "\"noise\""), "level_dbuv", -50, 200);
    if (const Node* spread = noise.Find("spread_db"))
        spec.noiseSpread_dB = NumberIn(*spread, "spread_db", 0, 50);
    if (const Node* events = c.Find("events")) {
        if (events->kind != Node::Kind::Array) Fail(*events, "\"events\" must be a list");
        for (const Node& e : events->items)
            spec.events.push_back(Event(e));
    }
    return spec;
}

// Checks run in a fixed order (keys, channels, then the fault lists and times), and the first
// Fault thrown is the one reported.
ScenarioSpec Scenario(const Node& root, const std::filesystem::path& folder) {
    const Members top(
        root, "the scenario",
        {"channels", "overload", "pauses", "not_a_number", "drop_connection_s", "oversized_block_s"});
    ScenarioSpec spec;
    const Node& channels = top.Need("channels", "the scenario");
    if (channels.kind != Node::Kind::Array) Fail(channels, "\"channels\" must be a list");
    if (channels.items.empty() || channels.items.size() > 4)
        Fail(channels, "\"channels\" must hold one to four channels");
    for (const Node& c : channels.items)
        spec.channels.push_back(Channel(c, folder));
    spec.overloads = Windows(top, "overload");
    spec.pauses = Windows(top, "pauses");
    spec.notANumber = Windows(top, "not_a_number");
    if (const Node* t = top.Find("drop_connection_s"))
        spec.dropConnection_s = NumberIn(*t, "drop_connection_s", 0, kLongest_s);
    if (const Node* t = top.Find("oversized_block_s"))
        spec.oversizedBlock_s = NumberIn(*t, "oversized_block_s", 0, kLongest_s);
    return spec;
}

// A syntax error takes counter.line, where the parser stopped; a checking fault takes the line
// stored in the node.
std::optional<ScenarioSpec> Parse(const std::string& text, const std::string& name,
                                  const std::filesystem::path& folder, std::string* error) {
    LineCounter counter;
    TreeBuilder builder(counter);
    // Both iterators share the local counter that the builder holds by reference, so all three
    // must live until sax_parse returns.
    const CountingIterator first(text.data(), &counter), last(text.data() + text.size(), &counter);
    if (!nlohmann::json::sax_parse(first, last, &builder)) {
        *error = name + ":" + std::to_string(counter.line) + ": " + builder.m_error;
        return std::nullopt;
    }
    try {
        return Scenario(builder.root, folder);
    } catch (const Fault& f) {
        *error = name + ":" + std::to_string(f.line) + ": " + f.what;
        return std::nullopt;
    }
}

}  // namespace

std::optional<ScenarioSpec> LoadScenario(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The folder is the file's absolute parent, so relative replay paths resolve from the
    // scenario's folder whatever the current folder is.
    return Parse(text.str(), path, std::filesystem::absolute(path).parent_path(), error);
}

std::optional<ScenarioSpec> ParseScenario(const std::string& text, const std::string& name,
                                          std::string* error) {
    return Parse(text, name, std::filesystem::current_path(), error);
}

std::string FindScenario(const std::string& nameOrPath, const std::string& bundledFolder,
                         std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing file wins as given, before any bundled lookup.
    if (fs::is_regular_file(nameOrPath, ec)) return nameOrPath;
    // Only a plain name is looked up among the bundled ones; a path that is
    // not there is a typo the user must see.
    const bool plainName = !nameOrPath.empty() && fs::path(nameOrPath).filename() == fs::path(nameOrPath) &&
                           nameOrPath != "." && nameOrPath != "..";
    if (plainName && !bundledFolder.empty()) {
        // For example, "quiet" tries bundledFolder/quiet and then bundledFolder/quiet.json.
        for (const std::string& file : {nameOrPath, nameOrPath + ".json"}) {
            const fs::path candidate = fs::path(bundledFolder) / file;
            if (fs::is_regular_file(candidate, ec)) return candidate.string();
        }
    }
    std::vector<std::string> names;
    // Folder errors go into ec, which ends the loop instead of throwing; the list is then empty
    // and the message says no bundled scenarios were found.
    for (fs::directory_iterator it(bundledFolder.empty() ? fs::path() : fs::path(bundledFolder), ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json") names.push_back(it->path().stem().string());
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& n : names)
        list += (list.empty() ? "" : ", ") + n;
    *error =
        nameOrPath + ": no such scenario file" +
        (list.empty() ? std::string(" (no bundled scenarios found)") : "; the bundled scenarios are " + list);
    // Empty means not found; the caller reads `error`.
    return std::string();
}

// Four channels at 150, 500, 1400 and 30000 kHz, each with noise at 20 dBuV and a 2 dB spread,
// with no events, replays or faults.
ScenarioSpec QuietScenario() {
    ScenarioSpec spec;
    for (double f : {150.0, 500.0, 1400.0, 30000.0}) {
        ChannelSpec c;
        c.frequency_kHz = f;
        c.noiseLevel_dBuV = 20;
        c.noiseSpread_dB = 2;
        spec.channels.push_back(c);
    }
    return spec;
}

}  // namespace tarvex::sim
