#pragma once
// An in-process VISA library: records what is written and answers queries
// from a table, so the decisions above the VISA calls can be tested without
// a network.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "receiver/visa/VisaLibrary.h"

namespace tarvex::test {

class FakeVisaLibrary : public VisaLibrary {
public:
    static constexpr ViSession kRm = 0x11;
    static constexpr ViSession kSession = 0x22;

    ViStatus openDefaultRMStatus = VI_SUCCESS;
    ViStatus openStatus = VI_SUCCESS;
    ViStatus setAttributeStatus = VI_SUCCESS;
    ViStatus writeStatus = VI_SUCCESS;
    // Query text -> reply bytes; a query without an entry times out on read.
    // Reads take the reply in order, as a stream; once it is used up they time out.
    std::map<std::string, std::string> replies;
    // What viReadSTB hands back.
    uint16_t statusByte = 0;
    ViStatus statusByteStatus = VI_SUCCESS;
    // When set, every read hands back this many bytes of 'X' (to probe buffer limits).
    uint32_t floodBytes = 0;
    // When set, a read hands back these bytes and then reports a time-out.
    std::string partialThenTimeout;

    std::vector<std::string> writes;
    std::vector<ViSession> closed;
    std::vector<std::pair<ViSession, uint16_t>> renCalls;
    std::string openedResource;
    ViAttrState timeout = 0;
    uint32_t largestReadCount = 0;

    ViStatus viOpenDefaultRM(ViSession* rm) override {
        *rm = openDefaultRMStatus == VI_SUCCESS ? kRm : 0;
        return openDefaultRMStatus;
    }
    ViStatus viOpen(ViSession, const char* resource, uint32_t, uint32_t, ViSession* vi) override {
        openedResource = resource;
        *vi = openStatus == VI_SUCCESS ? kSession : 0;
        return openStatus;
    }
    ViStatus viClose(ViSession object) override {
        closed.push_back(object);
        return VI_SUCCESS;
    }
    ViStatus viSetAttribute(ViSession vi, ViAttr attribute, ViAttrState value) override {
        if (vi != kSession) return VI_ERROR_INV_OBJECT;
        if (attribute == VI_ATTR_TMO_VALUE) timeout = value;
        return setAttributeStatus;
    }
    ViStatus viWrite(ViSession vi, const uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        if (vi != kSession) return VI_ERROR_INV_OBJECT;
        writes.emplace_back(reinterpret_cast<const char*>(buffer), count);
        m_pending = writes.back();
        m_replyPos = 0;
        *returnCount = count;
        return writeStatus;
    }
    ViStatus viRead(ViSession vi, uint8_t* buffer, uint32_t count, uint32_t* returnCount) override {
        *returnCount = 0;
        if (vi != kSession) return VI_ERROR_INV_OBJECT;
        largestReadCount = std::max(largestReadCount, count);
        if (!partialThenTimeout.empty()) {
            const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(partialThenTimeout.size()));
            std::memcpy(buffer, partialThenTimeout.data(), n);
            *returnCount = n;
            return VI_ERROR_TMO;
        }
        if (floodBytes) {
            const uint32_t n = std::min(count, floodBytes);
            std::memset(buffer, 'X', n);
            *returnCount = n;
            return n == count ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
        }
        const auto it = replies.find(m_pending);
        if (it == replies.end() || m_replyPos >= it->second.size()) return VI_ERROR_TMO;
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(it->second.size() - m_replyPos));
        std::memcpy(buffer, it->second.data() + m_replyPos, n);
        m_replyPos += n;
        *returnCount = n;
        return n == count ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
    }
    ViStatus viReadSTB(ViSession, uint16_t* status) override {
        *status = statusByte;
        return statusByteStatus;
    }
    ViStatus viGpibControlREN(ViSession vi, uint16_t mode) override {
        renCalls.emplace_back(vi, mode);
        return VI_SUCCESS;
    }
    // Device clear: counted, answered with `clearStatus` (by default as a
    // library without it).
    ViStatus viClear(ViSession) override {
        ++clears;
        return clearStatus;
    }
    ViStatus clearStatus = VI_ERROR_NSUP_OPER;
    int clears = 0;
    std::string Name() const override { return "fake"; }

private:
    std::string m_pending;
    size_t m_replyPos = 0;
};

}  // namespace tarvex::test
