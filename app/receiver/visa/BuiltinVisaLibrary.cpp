// The built-in VISA implementation for LAN resources: resource managers and
// sessions as handles, each session owning its link and its I/O time-out.
#include <map>
#include <set>

#include "receiver/visa/ResourceString.h"
#include "receiver/visa/Transports.h"
#include "receiver/visa/VisaLibrary.h"

namespace tarvex {
namespace {

// VISA's default I/O time-out.
constexpr uint32_t kDefaultTimeoutMs = 2000;

// Gives out handles from one counter for both resource managers and sessions, so a handle
// identifies exactly one of them. Each session owns its Transport and its own time-out, and every
// call finds its session through Find.
class BuiltinVisaLibrary final : public VisaLibrary {
public:
    ViStatus viOpenDefaultRM(ViSession* rm) override {
        if (!rm) return VI_ERROR_SYSTEM_ERROR;
        *rm = m_nextHandle++;
        m_managers.insert(*rm);
        return VI_SUCCESS;
    }

    ViStatus viOpen(ViSession rm, const char* resource, uint32_t, uint32_t, ViSession* vi) override {
        // Set to 0 before any check, so each failed open leaves the caller with no session.
        if (vi) *vi = 0;
        if (!m_managers.count(rm)) return VI_ERROR_INV_OBJECT;
        if (!resource || !vi) return VI_ERROR_INV_RSRC_NAME;
        const auto parsed = ParseVisaResource(resource);
        if (!parsed) return VI_ERROR_INV_RSRC_NAME;
        Session session;
        session.manager = rm;
        // The handle is taken only after the transport opened, so a failed open uses up no handle.
        const ViStatus s = OpenTransport(*parsed, &session.transport);
        if (s != VI_SUCCESS) return s;
        *vi = m_nextHandle++;
        m_sessions.emplace(*vi, std::move(session));
        return VI_SUCCESS;
    }

    ViStatus viClose(ViSession object) override {
        // Sessions are looked up first; erasing the map entry destroys the session's Transport
        // with it.
        if (m_sessions.erase(object)) return VI_SUCCESS;
        if (m_managers.erase(object)) {
            // Closing a resource manager closes every session it opened.
            for (auto it = m_sessions.begin(); it != m_sessions.end();) {
                // erase returns the next iterator, which keeps the loop valid while entries are
                // removed.
                it = it->second.manager == object ? m_sessions.erase(it) : std::next(it);
            }
            return VI_SUCCESS;
        }
        return VI_ERROR_INV_OBJECT;
    }

    ViStatus viSetAttribute(ViSession vi, ViAttr attribute, ViAttrState value) override {
        Session* s = Find(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        // Only the I/O time-out can be set; any other attribute is refused and leaves the session
        // unchanged.
        if (attribute != VI_ATTR_TMO_VALUE) return VI_ERROR_NSUP_ATTR;
        // Values above VI_TMO_INFINITE are refused; the value stored is what Transport calls
        // receive as their time-out.
        if (value > VI_TMO_INFINITE) return VI_ERROR_NSUP_ATTR_STATE;
        s->timeoutMs = static_cast<uint32_t>(value);
        return VI_SUCCESS;
    }

    ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        uint32_t got = 0;
        Session* s = Find(vi);
        ViStatus status = VI_ERROR_INV_OBJECT;
        if (s)
            status =
                buffer || count == 0 ? s->transport->Read(buffer, count, &got, s->timeoutMs) : VI_ERROR_IO;
        // returnCount is written on every path, giving 0 when the session is unknown or the buffer
        // was refused.
        if (returnCount) *returnCount = got;
        return status;
    }

    ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        uint32_t sent = 0;
        Session* s = Find(vi);
        ViStatus status = VI_ERROR_INV_OBJECT;
        if (s)
            status =
                buffer || count == 0 ? s->transport->Write(buffer, count, &sent, s->timeoutMs) : VI_ERROR_IO;
        if (returnCount) *returnCount = sent;
        return status;
    }

    ViStatus viReadSTB(ViSession vi, uint16_t* status) override {
        Session* s = Find(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        uint16_t stb = 0;
        const ViStatus result = s->transport->ReadStb(&stb, s->timeoutMs);
        // The caller's status byte is written only on success, so on failure it keeps its previous
        // value.
        if (status && result == VI_SUCCESS) *status = stb;
        return result;
    }

    ViStatus viGpibControlREN(ViSession vi, uint16_t mode) override {
        Session* s = Find(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        // Every other mode answers success without reaching the transport.
        if (mode != VI_GPIB_REN_DEASSERT_GTL) return VI_SUCCESS;  // only go-to-local means anything on LAN
        return s->transport->GoToLocal(s->timeoutMs);
    }

    ViStatus viClear(ViSession vi) override {
        Session* s = Find(vi);
        if (!s) return VI_ERROR_INV_OBJECT;
        return s->transport->Clear(s->timeoutMs);
    }

    std::string Name() const override { return "builtin"; }

private:
    // Move-only because of the unique_ptr, so sessions are moved into the map and never copied.
    struct Session {
        ViSession manager = 0;
        std::unique_ptr<Transport> transport;
        uint32_t timeoutMs = kDefaultTimeoutMs;
    };

    // The pointer stays valid until that entry is erased, since std::map does not move its
    // elements when others are inserted or removed.
    Session* Find(ViSession vi) {
        const auto it = m_sessions.find(vi);
        return it == m_sessions.end() ? nullptr : &it->second;
    }

    ViSession m_nextHandle = 0x1001;
    std::set<ViSession> m_managers;
    std::map<ViSession, Session> m_sessions;
};

}  // namespace

std::unique_ptr<VisaLibrary> CreateBuiltinVisaLibrary() {
    return std::make_unique<BuiltinVisaLibrary>();
}

}  // namespace tarvex
