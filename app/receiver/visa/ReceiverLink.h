#pragma once
// The receiver link as the rest of the program sees it: the VISA handles and
// what identification found. A session of 0 makes every receiver command a
// no-op.
#include <QString>
#include <cstdint>
#include <memory>

namespace tarvex {

class VisaLibrary;

// Receiver families that identification tells apart.
enum ReceiverKind : int32_t {
    kReceiverNone = 0,  // none or unsupported
    kReceiverKora = 1,
    kReceiverMelt = 2,
    kReceiverPirxOrDobna = 3,
    kReceiverVant = 4,
};

class cReceiverLink {
public:
    ReceiverKind ReceiverType = kReceiverNone;
    uint32_t VisaDefaultRM = 0;
    uint32_t VisaSession = 0;
    int32_t VisaStatus = 0;
    double FirmwareVersion = 0;
    QString ReceiverOptions;
    std::shared_ptr<VisaLibrary> Visa;  // the VISA calls go here; created by Connect when empty

    // The resource the session was opened for, and the receiver's answer to
    // "*IDN?" (trimmed): what the window and every link error name.
    QString Resource;
    QString Identity;
    // The first failure since the session was opened (or the fault taken up)
    // that says the link itself is broken: connection lost, an I/O error, no
    // answer in time. 0 while the link is sound. Writes and reads still never
    // raise; the run reads this after every tick and stops on it.
    int32_t LinkFault = 0;
    // A read or write was given up on (time-out, I/O error, abort): the
    // receiver may still answer it late. The next command clears the session
    // first, so the late answer is never read as the next question's.
    bool ClearBeforeNext = false;

protected:
    ~cReceiverLink() = default;
};

}  // namespace tarvex
