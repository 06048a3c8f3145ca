/*
 * Connects to a receiver through Connect, with a message collector in place of the window's boxes
 * and an observer that catches VISA failure reports, then turns the outcome into one problem
 * sentence. ConnectReceiver installs the observer only for the length of Connect, so the failure
 * list holds just that connection's VI_ERROR reports. Problem then reads what Connect left in the
 * state (receiver type, session, status) together with that list. ReceiverSession wraps
 * ConnectReceiver for the measuring commands: it fails on a problem, prints the collected boxes as
 * warnings and closes the receiver in its destructor.
 */
#include "Receiver.h"

#include <QRegularExpression>

#include "CliCommon.h"
#include "base/ErrorSink.h"
#include "base/UserInterface.h"
#include "receiver/Connect.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/VisaLibrary.h"
#include "state/ProgramState.h"

namespace tarvex::cli {

namespace {

// The message boxes the user would have seen, kept in order.
class CollectedMessages : public IMessages {
public:
    // CR LF inside a box's text becomes a blank, so each message prints as one line. The box
    // always answers OK, as if the user had confirmed it.
    int32_t MsgBox(const QString& text, int32_t, const QString&) override {
        texts.push_back(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).toStdString());
        return kResultOk;
    }
    // No file dialog can be answered here, so both dialogs always return no name.
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
    std::vector<std::string> texts;
};

// The tests run in this order: a known receiver type means there is no problem; no open session
// means the open failed; otherwise the session opened but the exchange or the identification
// failed.
std::string Problem(const cProgramState& state, const std::string& resource, const std::string& library,
                    const std::vector<std::string>& visaFailures) {
    if (state.ReceiverType != kReceiverNone) return {};
    if (state.VisaSession == 0) {
        // The opening's status went to the error sink first; later calls on
        // the session that never opened overwrote VisaStatus.
        QString openName;
        // The first recorded VI_ERROR is preferred over VisaStatus. When neither yields a name,
        // the parenthesis is left out.
        if (!visaFailures.empty()) {
            openName = Q(visaFailures.front());
        } else if (!GetVisaErrorName(state.VisaStatus, openName)) {
            openName.clear();
        }
        std::string what = "could not open the resource";
        if (!openName.isEmpty()) what += " (" + openName.toStdString() + ")";
        const QString r = Q(resource);
        // This matches TCPIP::host::INSTR and TCPIP0::host::inst0::INSTR, but not a ::SOCKET
        // resource.
        static const QRegularExpression vxi11(QStringLiteral("^TCPIP\\d*::[^:]+(::[^:]+)?::INSTR$"),
                                              QRegularExpression::CaseInsensitiveOption);
        // At most one hint is added, and the branches are tried in this order. A name VISA rejects
        // therefore gets the syntax help even when it begins with GPIB.
        if (openName == QLatin1String("VI_ERROR_INV_RSRC_NAME")) {
            what +=
                "; a resource reads TCPIP::host::INSTR (VXI-11), TCPIP::host::port::SOCKET (raw socket) or "
                "GPIB0::address::INSTR";
            static const QRegularExpression bareHost(QStringLiteral("^[A-Za-z0-9.-]+$"));
            // A bare host such as meter.lab matches, so the hint suggests TCPIP::meter.lab::INSTR.
            // A name with a colon gets no example.
            if (bareHost.match(r).hasMatch()) what += ", for example TCPIP::" + resource + "::INSTR";
        } else if (vxi11.match(r).hasMatch() && qEnvironmentVariableIsEmpty("TARVEX_VXI11_PORT")) {
            what +=
                "; hint: a VXI-11 resource is found through the portmapper of its host (port 111); without "
                "one, give the receiver's port: TARVEX_VXI11_PORT=<port>";
        } else if (r.startsWith(QLatin1String("GPIB"), Qt::CaseInsensitive) && library == "builtin") {
            what += "; hint: GPIB needs a vendor VISA library (TARVEX_VISA_LIBRARY names it)";
        } else if (r.endsWith(QLatin1String("::SOCKET"), Qt::CaseInsensitive)) {
            what += "; hint: check the host and the port, and that the receiver's socket server is on";
        }
        return what;
    }
    // A timeout anywhere in the list takes precedence over the first failure.
    for (const std::string& f : visaFailures) {
        if (f == "VI_ERROR_TMO") return "no answer within 10 s (VI_ERROR_TMO)";
    }
    if (!visaFailures.empty()) return "the exchange failed (" + visaFailures.front() + ")";
    // The session is open and no failure is recorded, yet the type is still none: the
    // identification reply named no receiver the program knows.
    return "the identification names no supported receiver (KORA, MELT, VANT, PIRX or DOBNA)";
}

}  // namespace

Connection ConnectReceiver(cProgramState& state, const std::string& resource) {
    CollectedMessages messages;
    // Failed receiver writes and reads go to the error sink under their VISA
    // name; kept to say what happened.
    std::vector<std::string> visaFailures;
    // The lambda captures the local vector by reference, so the observer is cleared right after
    // Connect, before the vector goes out of scope.
    SetReportObserver([&](const ErrorReport& r) {
        if (r.text.startsWith(QLatin1String("VI_ERROR"))) visaFailures.push_back(r.text.toStdString());
    });
    Connect(state, state.g_MeasSettings, messages, Q(resource));
    SetReportObserver(nullptr);
    Connection c;
    c.library = state.Visa ? state.Visa->Name() : std::string("none");
    c.problem = Problem(state, resource, c.library, visaFailures);
    c.messages = std::move(messages.texts);
    // On a problem the session is closed here, so a caller never holds a session to an unusable
    // receiver.
    if (!c.problem.empty()) CloseReceiver(state);
    return c;
}

ReceiverSession::ReceiverSession(cProgramState& state, const std::string& resource, const char* command)
    : m_state(state) {
    const Connection connection = ConnectReceiver(state, resource);
    // ConnectReceiver has already closed the session when there is a problem, so nothing is left
    // open when Fail ends the command.
    if (!connection.problem.empty()) Fail(resource + ": " + connection.problem);
    for (const std::string& m : connection.messages)
        PrintWarning(command, resource + ": " + m);
}

ReceiverSession::~ReceiverSession() {
    CloseReceiver(m_state);
}

}  // namespace tarvex::cli
