#pragma once
// Connecting to a receiver as the Start button does, for identify, measure
// and record alike: what went wrong is said in the same words by each.
#include <string>
#include <vector>

namespace tarvex {
class cProgramState;
}

namespace tarvex::cli {

struct Connection {
    // Empty when a supported receiver answered; otherwise what went wrong,
    // with the VISA status name and a hint where one helps.
    std::string problem;
    // The message boxes a user of the window would have seen, in order.
    std::vector<std::string> messages;
    std::string library;  // the VISA library used ("none" when none loaded)
};

// Opens the session for `resource` and identifies the receiver (which
// resets it). On a problem the session is closed again.
Connection ConnectReceiver(cProgramState& state, const std::string& resource);

// The receiver of a measuring command: connected (or the command fails with
// the problem), what a window would have shown printed as warnings of
// `command`, and let go again whatever ends the command.
class ReceiverSession {
public:
    ReceiverSession(cProgramState& state, const std::string& resource, const char* command);
    ~ReceiverSession();
    ReceiverSession(const ReceiverSession&) = delete;
    ReceiverSession& operator=(const ReceiverSession&) = delete;

private:
    cProgramState& m_state;
};

}  // namespace tarvex::cli
