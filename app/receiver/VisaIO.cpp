/*
 * Wraps the VISA session to the receiver with status handling. Writes and reads go through
 * WriteChecked and ReadInto, and each status then passes Checked, which reports a failure under
 * its VISA name and records it on the cReceiverLink. The link carries two pieces of shared state.
 * ClearBeforeNext is set after a link failure or an abort and is acted on by ClearStaleSession
 * before the next write. LinkFault holds the first link failure of the run. The overload query
 * builds its own write and read that raise instead of reporting, and it accepts only an answer
 * that is one integer.
 */
#include "receiver/VisaIO.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ErrorSink.h"
#include "evaluation/ClickCheckEnd.h"
#include "receiver/visa/ReceiverLink.h"
#include "receiver/visa/VisaLibrary.h"

namespace tarvex {
namespace {

// One row of the error-name table: a status code as an unsigned 32-bit value next to its VISA
// name.
struct NamedStatus {
    uint32_t code;
    const char* name;
};

// Looked up linearly by GetVisaErrorName; codes that are not here and not in HasEmptyName leave
// the caller's name unchanged.
constexpr NamedStatus kNamedErrors[] = {
    {0xBFFF0000, "VI_ERROR_SYSTEM_ERROR"},
    {0xBFFF000E, "VI_ERROR_INV_OBJECT"},
    {0xBFFF000F, "VI_ERROR_RSRC_LOCKED"},
    {0xBFFF0010, "VI_ERROR_INV_EXPR"},
    {0xBFFF0011, "VI_ERROR_RSRC_NFOUND"},
    {0xBFFF0012, "VI_ERROR_INV_RSRC_NAME"},
    {0xBFFF0013, "VI_ERROR_INV_ACC_MODE"},
    {0xBFFF0015, "VI_ERROR_TMO"},
    {0xBFFF0016, "VI_ERROR_CLOSING_FAILED"},
    {0xBFFF001B, "VI_ERROR_INV_DEGREE"},
    {0xBFFF001C, "VI_ERROR_INV_JOB_ID"},
    {0xBFFF001D, "VI_ERROR_NSUP_ATTR"},
    {0xBFFF001E, "VI_ERROR_NSUP_ATTR_STATE"},
    {0xBFFF001F, "VI_ERROR_ATTR_READONLY"},
    {0xBFFF0020, "VI_ERROR_INV_LOCK_TYPE"},
    {0xBFFF0021, "VI_ERROR_INV_ACCESS_KEY"},
    {0xBFFF0026, "VI_ERROR_INV_EVENT"},
    {0xBFFF0027, "VI_ERROR_INV_MECH"},
    {0xBFFF0028, "VI_ERROR_HNDLR_NINSTALLED"},
    {0xBFFF0029, "VI_ERROR_INV_HNDLR_REF"},
    {0xBFFF002A, "VI_ERROR_INV_CONTEXT"},
    {0xBFFF002F, "VI_ERROR_NENABLED"},
    {0xBFFF0030, "VI_ERROR_ABORT"},
    {0xBFFF003E, "VI_ERROR_IO"},
    {0xBFFF0071, "VI_ERROR_USER_BUF"},
    {0xBFFF0079, "VI_ERROR_INV_PROT"},
    {0xBFFF00A6, "VI_ERROR_CONN_LOST"},
};

// The abort status, which the table names VI_ERROR_ABORT; NoteLinkStatus schedules a clear for it
// but does not count it as a link failure.
constexpr ViStatus kViErrorAbort = StatusOf(0xBFFF0030);

// Known error codes that have no name in the program's table.
bool HasEmptyName(uint32_t code) {
    static constexpr uint32_t kSingles[] = {0x3F, 0x41, 0x42, 0x46, 0x4A, 0x4E, 0x51, 0x52, 0x54, 0x55,
                                            0x57, 0x59, 0x5F, 0x60, 0x61, 0x67, 0x68, 0x6A, 0x6B, 0x6C,
                                            0x6E, 0x70, 0x72, 0x76, 0x78, 0x7B, 0x80, 0x81, 0x83, 0x91};
    // Only codes with the same upper half as the table's entries can be nameless; any other code
    // returns false before the low half is looked at.
    if ((code & 0xFFFF0000u) != 0xBFFF0000u) return false;
    const uint32_t low = code & 0xFFFFu;
    // Two ranges of low halves count as nameless in addition to the single values listed above.
    if (low >= 0x34 && low <= 0x3D) return true;
    if (low >= 0x9C && low <= 0xA5) return true;
    return std::find(std::begin(kSingles), std::end(kSingles), low) != std::end(kSingles);
}

// Reads into `bytes` (at most `capacity`); returns the status and fills `got`.
ViStatus ReadInto(cReceiverLink& state, uint8_t* bytes, uint32_t capacity, uint32_t* got) {
    *got = 0;
    // With no library loaded the read reports an invalid object, which IsLinkFailure treats as a
    // broken link.
    if (!state.Visa) return VI_ERROR_INV_OBJECT;
    if (capacity == 0) return VI_SUCCESS;  // no room: nothing is asked of the receiver
    const ViStatus s = state.Visa->viRead(state.VisaSession, bytes, capacity, got);
    *got = std::min(*got, capacity);  // a library that reports more than it was given room for
    // Because of this, VisaRead and VisaReadBytes store 0 bytes after a time-out even if part of
    // an answer had arrived.
    if (s == VI_ERROR_TMO) *got = 0;  // bytes before a time-out are dropped: the preset text stays
    return s;
}

// A failed status goes to the error sink under its VISA name and a broken
// link is kept for the run; the caller goes on.
void Checked(cReceiverLink& link, ViStatus status) {
    // Any status other than the three success codes gets a name here, including positive warning
    // codes; an unknown code is reported with an empty name.
    if (const std::optional<QString> name = VisaFailureName(status)) ReportPlain(*name);
    NoteLinkStatus(link, status);
}

}  // namespace

// A failed clear leaves ClearBeforeNext set, so the next write or query tries the clear again
// before it sends anything.
bool ClearStaleSession(cReceiverLink& link) {
    if (!link.ClearBeforeNext) return true;
    // With no session or no library there is nothing to clear; the flag stays set for when a
    // session exists.
    if (link.VisaSession == 0 || !link.Visa) return true;
    const ViStatus s = link.Visa->viClear(link.VisaSession);
    // A library that does not support device clear answers VI_ERROR_NSUP_OPER and is treated as
    // cleared, so the link is not blocked forever.
    if (s == VI_SUCCESS || s == VI_ERROR_NSUP_OPER) {
        link.ClearBeforeNext = false;
        return true;
    }
    Checked(link, s);
    return false;
}

// Worked examples: " +42\r\n" gives 42, "-7" gives -7, "1,2" gives nullopt because the comma is
// left over, and "" or "+" give nullopt because there are no digits.
std::optional<int64_t> IntegerReply(QByteArrayView reply) {
    qsizetype i = 0;
    const qsizetype n = reply.size();
    const auto blank = [&](qsizetype at) {
        return reply[at] == ' ' || reply[at] == '\t' || reply[at] == '\r' || reply[at] == '\n';
    };
    while (i < n && blank(i))
        ++i;
    bool negative = false;
    if (i < n && (reply[i] == '+' || reply[i] == '-')) negative = reply[i++] == '-';
    const qsizetype digitsFrom = i;
    int64_t value = 0;
    for (; i < n && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        // The check runs before the 11th digit is added, so at most 9999999999 is built, which
        // fits easily in int64_t.
        if (i - digitsFrom >= 10) return std::nullopt;  // more digits than any status register has
        value = value * 10 + (reply[i] - '0');
    }
    if (i == digitsFrom) return std::nullopt;
    while (i < n && blank(i))
        ++i;
    if (i != n) return std::nullopt;
    return negative ? -value : value;
}

bool IsLinkFailure(ViStatus status) {
    return status == VI_ERROR_CONN_LOST || status == VI_ERROR_IO || status == VI_ERROR_TMO ||
           status == VI_ERROR_INV_OBJECT;
}

// An abort only sets ClearBeforeNext. LinkFault keeps the first failure and is never overwritten,
// so a later time-out cannot hide an earlier lost connection.
void NoteLinkStatus(cReceiverLink& link, ViStatus status) {
    if (IsLinkFailure(status) || status == kViErrorAbort) link.ClearBeforeNext = true;
    if (link.LinkFault == 0 && IsLinkFailure(status)) link.LinkFault = status;
}

QString DescribeLinkFailure(ViStatus status) {
    QString name;
    GetVisaErrorName(status, name);
    // Used when the code is neither named nor known as nameless, e.g. "VISA status -1073807298"
    // for an unlisted code.
    if (name.isEmpty()) name = QStringLiteral("VISA status %1").arg(status);
    QString what;
    if (status == VI_ERROR_TMO) {
        // With kLinkTimeoutMs at 10000 this reads "no answer within 10 s".
        what = QStringLiteral("no answer within %1 s").arg(kLinkTimeoutMs / 1000);
    } else if (status == VI_ERROR_CONN_LOST) {
        what = QStringLiteral("connection lost");
    } else if (status == VI_ERROR_IO) {
        what = QStringLiteral("input/output error");
    } else if (status == VI_ERROR_INV_OBJECT) {
        what = QStringLiteral("no session");
    } else {
        what = QStringLiteral("VISA error");
    }
    return what + QStringLiteral(" (") + name + QLatin1Char(')');
}

bool GetVisaErrorName(ViStatus status, QString& name) {
    const auto code = static_cast<uint32_t>(status);
    for (const auto& e : kNamedErrors) {
        if (e.code == code) {
            name = QLatin1String(e.name);
            // The result depends only on the sign: a named code that is not negative still returns
            // false.
            return status < 0;
        }
    }
    // Only a known nameless code clears the name; an unknown code keeps whatever text the caller
    // passed in.
    if (HasEmptyName(code)) name.clear();
    return status < 0;
}

std::optional<QString> VisaFailureName(ViStatus status) {
    if (status == VI_SUCCESS || status == VI_SUCCESS_TERM_CHAR || status == VI_SUCCESS_MAX_CNT)
        return std::nullopt;
    QString name;
    GetVisaErrorName(status, name);
    return name;
}

bool CheckVisaStatus(ViStatus status) {
    if (const std::optional<QString> name = VisaFailureName(status))
        throw AppError(kVisaErrorNumber, *name, QStringLiteral("VISA"));
    return true;
}

namespace {

void WriteChecked(cReceiverLink& state, const char* bytes, size_t size) {
    uint32_t written = 0;
    // Without a library the write is not attempted; the invalid-object status it gets counts as a
    // link failure, so LinkFault is set.
    const ViStatus s = state.Visa
                           ? state.Visa->viWrite(state.VisaSession, reinterpret_cast<const uint8_t*>(bytes),
                                                 static_cast<uint32_t>(size), &written)
                           : VI_ERROR_INV_OBJECT;
    Checked(state, s);
}

}  // namespace

void VisaWrite(cReceiverLink& state, const QString& command) {
    // The session test comes first, so with no session open no clear is attempted and nothing is
    // reported.
    if (state.VisaSession == 0 || !ClearStaleSession(state)) return;
    const QByteArray bytes = command.toLatin1();
    WriteChecked(state, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void VisaWrite(cReceiverLink& state, const char* command) {
    if (state.VisaSession == 0 || !ClearStaleSession(state)) return;
    WriteChecked(state, command, std::strlen(command));
}

uint32_t VisaReadBytes(cReceiverLink& state, uint8_t* buffer, uint32_t capacity, int32_t count) {
    if (state.VisaSession == 0) return 0;
    uint32_t got = 0;
    // A negative count becomes 0, and ReadInto then returns success without reading. With capacity
    // 512 and count 1000, at most 512 bytes are read.
    const ViStatus s =
        ReadInto(state, buffer, std::min(capacity, static_cast<uint32_t>(std::max(count, 0))), &got);
    Checked(state, s);
    return got;
}

namespace {

// Reads up to `count` bytes, clamped to the buffer's size (a longer reply is
// cut there), and hands what arrived to `store` before the status is checked.
template <typename Buffer, typename Store>
void ReadChecked(cReceiverLink& state, Buffer& buffer, int32_t count, Store store) {
    if (state.VisaSession == 0) return;
    // With a 256-character buffer and count 300, 256 bytes are asked for; a negative count gives 0
    // and nothing is read.
    const uint32_t capacity = static_cast<uint32_t>(std::clamp<qsizetype>(count, 0, buffer.size()));
    std::vector<uint8_t> bytes(capacity);
    uint32_t got = 0;
    const ViStatus s = ReadInto(state, bytes.data(), capacity, &got);
    // Only the first `got` positions are overwritten, so the rest of the buffer keeps its preset
    // text, e.g. the blanks from Blanks().
    store(bytes.data(), got);
    Checked(state, s);
}

}  // namespace

void VisaRead(cReceiverLink& state, QString& buffer, int32_t count) {
    ReadChecked(state, buffer, count, [&buffer](const uint8_t* bytes, uint32_t got) {
        for (uint32_t i = 0; i < got; ++i)
            buffer[i] = QChar(static_cast<char16_t>(bytes[i]));
    });
}

void VisaRead(cReceiverLink& state, QByteArray& buffer, int32_t count) {
    ReadChecked(state, buffer, count,
                [&buffer](const uint8_t* bytes, uint32_t got) { std::copy_n(bytes, got, buffer.begin()); });
}

// The status-checking write and read of the overload query: the reply, or
// nothing when there is no receiver or the link is broken (a late answer of
// an earlier question could be read); a failed call raises, and so does an
// answer that is not one integer.
StatusQuery ReceiverStatusQuery(cReceiverLink& link) {
    // The lambda holds `link` by reference, so the cReceiverLink must outlive every copy of the
    // returned StatusQuery.
    return [&link](const QString& command, int32_t maxChars) -> std::optional<QString> {
        // Once any link failure has been recorded, queries stop for the rest of the run and return
        // nothing rather than raising.
        if (link.VisaSession == 0 || !link.Visa || link.LinkFault != 0) return std::nullopt;
        if (!ClearStaleSession(link)) return std::nullopt;
        const QByteArray bytes = command.toLatin1();
        uint32_t count = 0;
        const ViStatus written =
            link.Visa->viWrite(link.VisaSession, reinterpret_cast<const uint8_t*>(bytes.constData()),
                               static_cast<uint32_t>(bytes.size()), &count);
        // The status is recorded on the link before CheckVisaStatus can throw, so a time-out still
        // sets LinkFault and ClearBeforeNext.
        NoteLinkStatus(link, written);
        CheckVisaStatus(written);
        // A negative maxChars gives an empty buffer, so the read asks for 0 bytes and the empty
        // answer is rejected below as not one number.
        std::vector<uint8_t> reply(static_cast<size_t>(std::max(maxChars, 0)));
        count = 0;
        const ViStatus read =
            link.Visa->viRead(link.VisaSession, reply.data(), static_cast<uint32_t>(reply.size()), &count);
        NoteLinkStatus(link, read);
        CheckVisaStatus(read);
        count = std::min<uint32_t>(count, static_cast<uint32_t>(reply.size()));
        const QByteArrayView text(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(count));
        const std::optional<int64_t> value = IntegerReply(text);
        if (!value) {
            // Set before the throw so that ClearStaleSession runs before the next question is
            // sent.
            link.ClearBeforeNext = true;  // the rest of that answer must not meet the next question
            throw AppError(
                kVisaErrorNumber,
                QStringLiteral("Unexpected answer to %1: \"%2\" is not one number; no overload taken from it")
                    .arg(command,
                         QString::fromLatin1(text.first(std::min<qsizetype>(text.size(), 40)).toByteArray())
                             .trimmed()),
                QStringLiteral("VISA"));
        }
        // The answer is formatted again from the parsed value, so "+007\r\n" is returned as "7".
        return QString::number(*value);
    };
}

}  // namespace tarvex
