#pragma once
// Checked writes and reads on the receiver session. Neither ever raises to
// its caller: a failure goes to the error sink and the caller carries on.
// With no session open (VisaSession 0) both do nothing.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

#include "evaluation/ClickCheckEnd.h"
#include "receiver/visa/VisaTypes.h"

namespace tarvex {

class cReceiverLink;

// The I/O time-out of the session: a receiver that has not answered by then
// is taken for gone.
inline constexpr uint32_t kLinkTimeoutMs = 10000;

// Writes the command's bytes (one byte per character, Latin-1), no terminator.
void VisaWrite(cReceiverLink& state, const QString& command);
// The same for a command text of the program's own (ASCII), without a copy.
void VisaWrite(cReceiverLink& state, const char* command);

// Reads up to `count` bytes over the start of `buffer`, one character per
// byte; the rest of the buffer keeps its preset text. The number of bytes
// received is not kept. `count` is clamped to the buffer's length: a longer
// reply is cut there, never written past it.
void VisaRead(cReceiverLink& state, QString& buffer, int32_t count);
void VisaRead(cReceiverLink& state, QByteArray& buffer, int32_t count);

// Reads up to `count` bytes straight into `buffer` (room for `capacity`;
// `count` is clamped to it), for callers that must not allocate per read.
// Returns the number of bytes kept: 0 after a time-out, whatever arrived
// before it, as the text forms keep their preset then.
uint32_t VisaReadBytes(cReceiverLink& state, uint8_t* buffer, uint32_t capacity, int32_t count);

// The VISA error name of a failed status (empty for codes without one), or
// nothing for success (0, terminator read, count read).
std::optional<QString> VisaFailureName(ViStatus status);

// True for success (0, terminator read, count read). Any other status raises
// AppError kVisaErrorNumber with the VISA error name as its description.
bool CheckVisaStatus(ViStatus status);

// True when `status` is an error (negative). Sets `name` for the codes the
// program knows by name, to the empty text for the known codes without a
// name, and leaves it unchanged otherwise.
bool GetVisaErrorName(ViStatus status, QString& name);

// True for the statuses that say the link itself is broken (connection lost,
// I/O error, time-out, a session that is no more).
bool IsLinkFailure(ViStatus status);
// Keeps the first link failure of `status` in the link's LinkFault; for
// callers that go to the session directly (status byte, raw block reads).
void NoteLinkStatus(cReceiverLink& link, ViStatus status);
// Clears the session when a read or write was given up on since the last
// clear (see cReceiverLink::ClearBeforeNext): VISA device clear, which the
// built-in raw socket does by reading the owed answers and dropping them.
// False when the clear failed (the receiver still has not answered): the
// caller then sends nothing, as its answer could be an earlier question's.
// A library without device clear counts as cleared.
bool ClearStaleSession(cReceiverLink& link);

// An answer that must be one integer: blanks, an optional sign, one to ten
// digits, blanks and the message end (newline) allowed around it. Anything
// else (a data block, a text, two numbers, nothing) is nullopt: the answer
// of another question, never this one's.
std::optional<int64_t> IntegerReply(QByteArrayView reply);

// "no answer within 10 s (VI_ERROR_TMO)", "connection lost (VI_ERROR_CONN_LOST)", ...
QString DescribeLinkFailure(ViStatus status);

// A reply buffer preset to `count` blanks.
inline QString Blanks(int32_t count) {
    return QString(count > 0 ? count : 0, QLatin1Char(' '));
}

// The status-checking write and read of the overload query, on `link`: the
// reply, or nothing when there is no receiver or the link is broken (a late
// answer of an earlier question could be read); a failed call raises, and so
// does an answer that is not one integer.
StatusQuery ReceiverStatusQuery(cReceiverLink& link);

}  // namespace tarvex
