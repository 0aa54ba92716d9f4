/*
 * Holds the current client in a shared slot and sends requests through it. An operation copies the
 * slot pointer and slave ID under mutex_, lets that lock go, then takes the slot's requestMutex
 * for the client call. A slow request therefore holds up others on the same client but not
 * replace(), which only swaps the slot. Helpers turn slave ID text into a unit id and escape it
 * for the log.
 */
#include "core/link/device_link.h"

#include <cstdio>

#include "core/input/whole_number.h"
#include "modbus/frame_codec.h"
#include "station/register_map.h"

namespace nivo {
namespace {

// Counts bytes read, not written: a control byte grows to four characters, so the output can be
// longer.
constexpr size_t kMaxLoggedInputBytes = 40;

}  // namespace

std::string printableForLog(const std::string& text) {
    std::string out;
    size_t i = 0;
    for (; i < text.size() && i < kMaxLoggedInputBytes; ++i) {
        // Unsigned, because where char is signed, bytes from 0x80 up would be negative and pass
        // for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
            continue;
        }
        // U+202A..U+202E and U+2066..U+2069 (E2 80 AA..AE, E2 81 A6..A9) reorder the rest of
        // the line when shown; print them as escapes.
        if (c == 0xE2 && i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            const bool embedding = b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE;
            const bool isolate = b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9;
            if (embedding || isolate) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "\\u%04x",
                              0x2000 + ((b1 & 0x3F) << 6) + (b2 & 0x3F));
                out += buf;
                // Skips the two continuation bytes; the loop's own step passes the lead byte.
                i += 2;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    // Don't cut a UTF-8 sequence in half.
    if (i < text.size()) {
        // Removes the trailing continuation bytes, then the lead byte below. A last character that
        // was complete goes as well, as its length isn't checked.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) {
            out.pop_back();
        }
        if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80)) out.pop_back();
        out += "...";
    }
    return out;
}

std::variant<int, modbus::Error> unitIdFromSlaveId(const std::string& slaveId) {
    const auto n = parseWholeNumber(slaveId);
    if (!n) {
        return modbus::Error{modbus::ErrorKind::InvalidSlaveId,
                             "slave ID '" + printableForLog(slaveId) + "' is not a whole number"};
    }
    if (!n->within(modbus::kMinUnitId, modbus::kMaxUnitId)) {
        return modbus::Error{modbus::ErrorKind::InvalidUnitId,
                             "slave ID " + printableForLog(n->text) + " is outside 1..255"};
    }
    return static_cast<int>(*n->value);
}

DeviceLink::DeviceLink()
    : slot_(std::make_shared<Slot>()), slaveId_(std::to_string(station::kDefaultSlaveId)) {
    // The other methods call the client without a null check, so the slot has one from the start;
    // replace() must be given one too.
    slot_->client = modbus::makeSerialClient(modbus::SerialSettings{});
}

void DeviceLink::replace(std::shared_ptr<modbus::ModbusClient> client, std::string slaveId,
                         ClientSettings settings) {
    auto slot = std::make_shared<Slot>();
    slot->client = std::move(client);
    // Declared outside the locked block so that dropping the last reference, and destroying the
    // client with it, happens after mutex_ is released.
    std::shared_ptr<Slot> old;
    {
        std::lock_guard lock(mutex_);
        // Slot, slave ID and settings change under one lock, so current() can't pair a new client
        // with the old ID.
        old = std::exchange(slot_, std::move(slot));
        slaveId_ = std::move(slaveId);
        settings_ = std::move(settings);
    }
    // `old` is released here, or by the worker still using it once its request ends.
}

DeviceLink::Current DeviceLink::current() const {
    std::lock_guard lock(mutex_);
    return {slot_, slaveId_};
}

bool DeviceLink::isOpen() const {
    // The copy keeps the slot alive if replace() runs meanwhile. It must be declared before the
    // lock, so that the mutex is unlocked before the slot can be destroyed.
    const Current c = current();
    std::lock_guard lock(c.slot->requestMutex);
    return c.slot->client->isOpen();
}

bool DeviceLink::open() {
    const Current c = current();
    std::lock_guard lock(c.slot->requestMutex);
    // An open client counts as success and is not opened again.
    return c.slot->client->isOpen() || c.slot->client->open();
}

void DeviceLink::close() {
    const Current c = current();
    std::lock_guard lock(c.slot->requestMutex);
    c.slot->client->close();
}

void DeviceLink::openIfClosed() {
    (void)open();
}

std::string DeviceLink::slaveId() const {
    return current().slaveId;
}

ClientSettings DeviceLink::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

modbus::RequestResult DeviceLink::request(const modbus::Request& request) {
    const Current c = current();
    // Checked before the lock is taken, so a bad ID fails at once instead of waiting for a request
    // in flight.
    const auto unit = unitIdFromSlaveId(c.slaveId);
    if (const auto* err = std::get_if<modbus::Error>(&unit)) return *err;
    std::lock_guard lock(c.slot->requestMutex);
    return c.slot->client->request(request, std::get<int>(unit));
}

}  // namespace nivo
