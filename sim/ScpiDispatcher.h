#pragma once
// The simulator's command table: SCPI headers in their long/short form
// ("SYSTem:DISPlay:UPDate", optional nodes in brackets, "#" for a numeric
// suffix, "?" for a query) mapped to handlers. Later features (data blocks,
// the measurement set-ups) register their own rows.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::sim {

struct ScpiCall {
    std::string header;     // as received, without the parameters
    std::string arguments;  // the text after the header, trimmed
    int suffix = 1;         // numeric suffix of the last node marked "#" (1 when absent)
};

// A query handler returns the response element (bytes, a block may be
// binary); a command handler returns nullopt.
using ScpiHandler = std::function<std::optional<std::string>(const ScpiCall&)>;

class ScpiDispatcher {
public:
    void Add(std::string_view pattern, ScpiHandler handler);
    // The handler of the first row that matches the unit's header, or nullptr.
    const ScpiHandler* Find(std::string_view header, ScpiCall* call) const;

    // Splits a program message into its units at ';' outside quotes and blocks.
    static std::vector<std::string> SplitUnits(std::string_view message);

private:
    struct Node {
        std::string shortForm;  // upper case
        std::string longForm;   // upper case
        bool optional = false;
        bool numericSuffix = false;
    };
    struct Row {
        std::vector<Node> nodes;
        bool query = false;
        bool common = false;  // "*IDN?" and friends: compared whole
        std::string commonText;
        ScpiHandler handler;
    };
    static bool Match(const std::vector<Node>& nodes, size_t n, const std::vector<std::string>& tokens,
                      size_t t, int* suffix);
    std::vector<Row> m_rows;
};

}  // namespace tarvex::sim
