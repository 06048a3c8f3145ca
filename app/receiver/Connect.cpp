/*
 * Opens the VISA resource manager and a session for the given address, asks the receiver to
 * identify itself, and from the reply sets the link's receiver kind and firmware version and the
 * click-mode settings (MCM, MCM_av, blnQ47Mandatory, sample period). Connect runs each VISA step
 * through RunStep with ReportPlain. It stops with a message when the session cannot be set up, the
 * link stays silent or the model is unknown, and each of these exits sets MCM_av to true.
 * ReopenSession rebuilds only the session for the stored Resource, and CloseReceiver releases the
 * session before the resource manager.
 */
#include "receiver/Connect.h"

#include <exception>

#include "base/ErrorSink.h"
#include "base/Numbers.h"
#include "base/UserInterface.h"
#include "receiver/ScpiCommands.h"
#include "receiver/VisaIO.h"
#include "receiver/visa/ReceiverLink.h"
#include "receiver/visa/VisaLibrary.h"
#include "settings/MeasSettings.h"

namespace tarvex {
namespace {

// Identification and option replies are read into a text of this many blanks, so a reply longer
// than this is cut.
constexpr int32_t kReplyBufferSize = 100;

// Model names in the order they are tried; the first found wins.
struct ReceiverFamily {
    const char* model;
    ReceiverKind type;
};
// Tried in this order with a case-sensitive substring match, so a reply that names two models gets
// the type of the earlier entry.
constexpr ReceiverFamily kFamilies[] = {{"KORA", kReceiverKora},
                                        {"MELT", kReceiverMelt},
                                        {"VANT", kReceiverVant},
                                        {"PIRX", kReceiverPirxOrDobna},
                                        {"DOBNA", kReceiverPirxOrDobna}};

// A reply that names none of the models gives kReceiverNone, which Connect rejects as unsupported.
ReceiverKind ReceiverTypeOf(const QString& reply) {
    for (const auto& f : kFamilies) {
        if (reply.contains(QLatin1String(f.model), Qt::CaseSensitive)) return f.type;
    }
    return kReceiverNone;
}

// Below firmware 1.1, MCM and the sample period are left as they were. From 1.1 on, MCM is
// switched on. Example: firmware 1.5 with "SP1" in the reply sets both sp and sp1, so the slow
// period of 491.699 us is chosen.
void ApplyVantRules(const cReceiverLink& link, cMeasSettings& s, bool sp, bool sp1) {
    const double fw = link.FirmwareVersion;
    s.blnQ47Mandatory = false;
    if (fw >= 1.1) {
        s.MCM = true;
        const bool fast = fw > 1.5 || (fw == 1.5 && sp && !sp1);
        s.SetExactMeasTime_us(fast ? kExactMeasTimeFast_us : kExactMeasTimeSlow_us);
    }
    s.MCM_av = s.MCM;
}

void ApplyOptionRules(cReceiverLink& link, cMeasSettings& s, bool sp) {
    const double fw = link.FirmwareVersion;
    link.ReceiverOptions = Blanks(kReplyBufferSize);
    VisaWrite(link, QLatin1String(scpi::kOptions));
    VisaRead(link, link.ReceiverOptions, kReplyBufferSize);
    const bool q12 = link.ReceiverOptions.contains(QLatin1String("Q12"), Qt::CaseInsensitive);
    const bool q47 = link.ReceiverOptions.contains(QLatin1String("Q47"), Qt::CaseInsensitive);
    // Thresholds are checked from the newest down. Example: firmware 2.26 without "SP" needs both
    // Q12 and Q47 for MCM, while with "SP" Q12 alone is enough. Below 2.17 nothing is changed.
    if (fw >= 2.27) {
        if (q12) s.MCM = true;
    } else if (fw >= 2.26) {
        if (sp ? q12 : (q12 && q47)) s.MCM = true;
    } else if (fw >= 2.17) {
        s.blnQ47Mandatory = true;
        if (q12 && q47) s.MCM = true;
    }
    s.MCM_av = s.MCM;
    // The fast period applies only above 3.46. Firmware 2.27 with Q12 gets MCM but the slow
    // period.
    if (s.MCM) s.SetExactMeasTime_us(fw > 3.46 ? kExactMeasTimeFast_us : kExactMeasTimeSlow_us);
}

}  // namespace

// Example: "A,B,C, 1.23 " gives "1.23" and so 1.23. With no comma, the whole trimmed text is
// parsed.
double FirmwareVersionOf(const QString& identification) {
    const qsizetype comma = identification.lastIndexOf(QLatin1Char(','));
    const QString field = (comma >= 0 ? identification.mid(comma + 1) : identification).trimmed();
    return ParseDecimal(field);
}

bool Connect(cReceiverLink& link, cMeasSettings& settings, IMessages& messages, const QString& visaAddr) {
    QString buffer = Blanks(kReplyBufferSize);
    bool showMeasWindow = false;
    RunStep(ReportPlain, [&] {
        // The library is created only once and is kept across later calls.
        if (!link.Visa) link.Visa = CreateVisaLibrary();
    });
    RunStep(ReportPlain, [&] {
        ViSession rm = 0;
        // Without a library, a system error status is stored, so the status check after the
        // session steps fails.
        link.VisaStatus = link.Visa ? link.Visa->viOpenDefaultRM(&rm) : VI_ERROR_SYSTEM_ERROR;
        link.VisaDefaultRM = rm;
        QString name;
        if (GetVisaErrorName(link.VisaStatus, name)) ReportVisaInitFailure();
    });
    RunStep(ReportPlain, [&] {
        ViSession vi = 0;
        link.Resource = visaAddr;
        link.Identity.clear();
        link.LinkFault = 0;
        link.ClearBeforeNext = false;
        const QByteArray resource = visaAddr.toLatin1();
        link.VisaStatus = link.Visa ? link.Visa->viOpen(link.VisaDefaultRM, resource.constData(), 0, 0, &vi)
                                    : VI_ERROR_SYSTEM_ERROR;
        // A failed open leaves the session at 0, so later helpers that check the session send
        // nothing.
        link.VisaSession = link.VisaStatus < 0 ? 0 : vi;
        QString name;
        if (GetVisaErrorName(link.VisaStatus, name)) ReportVisaName(name);
    });
    RunStep(ReportPlain, [&] {
        link.VisaStatus = link.Visa
                              ? link.Visa->viSetAttribute(link.VisaSession, VI_ATTR_TMO_VALUE, kLinkTimeoutMs)
                              : VI_ERROR_SYSTEM_ERROR;
    });
    showMeasWindow = true;
    // This sees only the status of the timeout step, which is the last step to write VisaStatus.
    if (link.VisaStatus != VI_SUCCESS) {
        messages.MsgBox(QStringLiteral("Could not find device. Please check VISA address."), kMsgExclamation,
                        QStringLiteral("Error"));
        settings.MCM_av = true;
        return showMeasWindow;
    }
    RunStep(ReportPlain, [&] {
        VisaWrite(link, QLatin1String(scpi::kIdentify));
        VisaRead(link, buffer, kReplyBufferSize);
    });
    if (link.LinkFault != 0) {
        // Silence is not an unsupported receiver: say what the link did.
        messages.MsgBox(visaAddr + QStringLiteral(": ") + DescribeLinkFailure(link.LinkFault),
                        kMsgExclamation, QStringLiteral("Error"));
        settings.MCM_av = true;
        return showMeasWindow;
    }
    link.Identity = buffer.trimmed();
    link.FirmwareVersion = FirmwareVersionOf(buffer);
    // "SP1" contains "SP", so whenever sp1 is true, sp is true as well.
    const bool sp = buffer.contains(QLatin1String("SP"), Qt::CaseInsensitive);
    const bool sp1 = buffer.contains(QLatin1String("SP1"), Qt::CaseInsensitive);
    link.ReceiverType = ReceiverTypeOf(buffer);
    // Kora and Melt receivers fall to default, which applies no rules and keeps their settings as
    // they were.
    switch (link.ReceiverType) {
        case kReceiverVant:
            RunStep(ReportPlain, [&] { ApplyVantRules(link, settings, sp, sp1); });
            break;
        case kReceiverPirxOrDobna:
            RunStep(ReportPlain, [&] { ApplyOptionRules(link, settings, sp); });
            break;
        case kReceiverNone:
            messages.MsgBox(QStringLiteral("Selected Device is not supported!"), kMsgOkOnly,
                            QStringLiteral("Error"));
            settings.MCM_av = true;
            return showMeasWindow;
        default:
            break;
    }
    // These commands reach only a receiver that was recognised, because every failure path has
    // already returned.
    for (const char* command : scpi::kAfterIdentify) {
        RunStep(ReportPlain, [&] { VisaWrite(link, QLatin1String(command)); });
    }
    return showMeasWindow;
}

bool ReopenSession(cReceiverLink& link) {
    // Reopening is possible only after Connect has stored a library and a resource name.
    if (!link.Visa || link.Resource.isEmpty()) return false;
    if (link.VisaSession != 0) {
        link.Visa->viClose(link.VisaSession);
        link.VisaSession = 0;
    }
    // An open resource manager is reused; a new one is opened only when it had been closed.
    if (link.VisaDefaultRM == 0) {
        ViSession rm = 0;
        if (link.Visa->viOpenDefaultRM(&rm) < 0) return false;
        link.VisaDefaultRM = rm;
    }
    ViSession vi = 0;
    const QByteArray resource = link.Resource.toLatin1();
    link.VisaStatus = link.Visa->viOpen(link.VisaDefaultRM, resource.constData(), 0, 0, &vi);
    if (link.VisaStatus < 0) return false;
    link.VisaSession = vi;
    link.LinkFault = 0;
    link.ClearBeforeNext = false;
    // The status of the timeout setting is not checked; only the identification reply decides the
    // result.
    link.Visa->viSetAttribute(vi, VI_ATTR_TMO_VALUE, kLinkTimeoutMs);
    QString reply = Blanks(kReplyBufferSize);
    VisaWrite(link, QLatin1String(scpi::kIdentify));
    VisaRead(link, reply, kReplyBufferSize);
    // A link fault or an all-blank reply counts as no receiver, and the new session is closed
    // again.
    if (link.LinkFault != 0 || reply.trimmed().isEmpty()) {
        link.Visa->viClose(vi);
        link.VisaSession = 0;
        return false;
    }
    link.Identity = reply.trimmed();
    return true;
}

void CloseReceiver(cReceiverLink& link) {
    if (!link.Visa) return;
    // Each call stands alone: a receiver that is gone must not keep the
    // resource manager open.
    if (link.VisaSession != 0) {
        // The receiver is returned to local control before its session is closed.
        link.Visa->viGpibControlREN(link.VisaSession, VI_GPIB_REN_DEASSERT_GTL);
        link.Visa->viClose(link.VisaSession);
        link.VisaSession = 0;
    }
    if (link.VisaDefaultRM != 0) {
        link.Visa->viClose(link.VisaDefaultRM);
        link.VisaDefaultRM = 0;
    }
}

}  // namespace tarvex
