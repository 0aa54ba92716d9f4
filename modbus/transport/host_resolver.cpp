#include "modbus/transport/host_resolver.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace nivo::modbus {
namespace {

constexpr size_t kMaxHostNameSize = 253;
constexpr size_t kMaxLabelSize = 63;

struct HostText {
    std::string text;  // without brackets
    bool numeric = false;
};

bool isLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool allDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters, digits and hyphens in dot-separated labels; a last label of digits only would be a
// malformed address, which must not be sent to a name server.
bool isHostName(const std::string& s) {
    if (s.empty() || s.size() > kMaxHostNameSize) return false;
    size_t start = 0;
    std::string last;
    for (;;) {
        const size_t dot = s.find('.', start);
        const std::string label = s.substr(start, dot == std::string::npos ? dot : dot - start);
        if (label.empty() && dot == std::string::npos && start > 0) break;  // trailing dot
        if (label.empty() || label.size() > kMaxLabelSize) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(), isLabelChar)) return false;
        last = label;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return !allDigits(last);
}

std::variant<HostText, Error> classify(const std::string& host) {
    // The look-up sees the text only up to a NUL; what follows must not be silently dropped.
    if (host.find('\0') != std::string::npos) {
        return Error{ErrorKind::InvalidArgument, "not a host name or address"};
    }
    std::string text = host;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    if (isAddressLiteral(text)) return HostText{text, true};
    if (isHostName(text)) return HostText{text, false};
    return Error{ErrorKind::InvalidArgument, "not a host name or address: \"" + host + "\""};
}

std::variant<std::vector<Endpoint>, Error> endpointsOrError(const std::string& host,
                                                            LookupResult r) {
    if (r.rc != 0) {
        return Error{ErrorKind::Connection,
                     "cannot resolve " + host + ": " + lookupErrorText(r.rc)};
    }
    if (r.endpoints.empty()) return Error{ErrorKind::Connection, "no address for " + host};
    return std::move(r.endpoints);
}

}  // namespace

// Shared between the resolver and a look-up thread that may outlive the caller's patience.
struct PendingLookup {
    std::string host;
    std::string service;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;    // guarded by mutex
    LookupResult result;  // guarded by mutex
};

HostResolver::HostResolver(LookupFunction lookUp) : lookUp_(std::move(lookUp)) {
    if (!lookUp_) {
        lookUp_ = [](const std::string& host, const std::string& service) {
            return lookUpHost(host, service, false);
        };
    }
}

// A look-up still running keeps its own share of the state and ends on its own.
HostResolver::~HostResolver() = default;

std::variant<std::vector<Endpoint>, Error> HostResolver::resolve(const std::string& host, int port,
                                                                 Clock::time_point deadline) {
    const auto classified = classify(host);
    if (const auto* e = std::get_if<Error>(&classified)) return *e;
    const auto& h = std::get<HostText>(classified);
    const std::string service = std::to_string(port);
    if (h.numeric) return endpointsOrError(h.text, lookUpHost(h.text, service, true));

    if (pending_ && (pending_->host != h.text || pending_->service != service)) {
        std::unique_lock lock(pending_->mutex);
        if (!pending_->done) {
            return Error{ErrorKind::Timeout,
                         "still looking up " + pending_->host + " for an earlier connection"};
        }
        lock.unlock();
        pending_.reset();  // a finished look-up for another host: of no use here
    }
    if (!pending_) {
        auto fresh = std::make_shared<PendingLookup>();
        fresh->host = h.text;
        fresh->service = service;
        try {
            std::thread([fresh, lookUp = lookUp_] {
                LookupResult r = lookUp(fresh->host, fresh->service);
                {
                    std::lock_guard lock(fresh->mutex);
                    fresh->result = std::move(r);
                    fresh->done = true;
                }
                fresh->finished.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: look up here instead.
            return endpointsOrError(h.text, lookUp_(h.text, service));
        }
        pending_ = std::move(fresh);
    }
    std::unique_lock lock(pending_->mutex);
    if (!pending_->finished.wait_until(lock, deadline, [&] { return pending_->done; })) {
        return Error{ErrorKind::Timeout, "no address for " + h.text + " in time"};
    }
    LookupResult r = std::move(pending_->result);
    lock.unlock();
    pending_.reset();
    return endpointsOrError(h.text, std::move(r));
}

std::string hostPortText(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace nivo::modbus
