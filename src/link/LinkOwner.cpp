/*
 * Keeps one process-wide record, guarded by a single mutex, of which operation holds the serial
 * line. take() hands out a LinkClaim with a fresh id, adopt() ties that claim to the calling
 * thread, and the claim's destructor frees the line; linkBusyText() lets every other thread see
 * the holder's text.
 */
#include "link/LinkOwner.h"

#include <mutex>
#include <thread>

namespace vantor {

namespace {

struct Owner {
    std::mutex mutex;
    unsigned long long id = 0;  // 0: the line is free
    unsigned long long nextId = 1;
    std::string busyText;
    std::optional<std::thread::id> thread;  // the worker, once it adopted the claim
};

Owner& owner() {
    static Owner o;
    return o;
}

}  // namespace

std::optional<LinkClaim> LinkClaim::take(const std::string& busyText) {
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    if (o.id != 0) return std::nullopt;
    // Ids only grow, so a freed claim and a later one never share an id; a stale claim's
    // destructor then leaves the newer holder alone.
    o.id = o.nextId++;
    o.busyText = busyText;
    o.thread.reset();
    return LinkClaim(o.id);
}

LinkClaim::LinkClaim(LinkClaim&& other) noexcept : id_(other.id_) {
    other.id_ = 0;
}

LinkClaim& LinkClaim::operator=(LinkClaim&& other) noexcept {
    if (this != &other) {
        // The claim held so far moves into a local, which frees its line when the block ends.
        LinkClaim released(std::move(*this));
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

LinkClaim::~LinkClaim() {
    if (id_ == 0) return;
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    if (o.id != id_) return;
    o.id = 0;
    o.busyText.clear();
    o.thread.reset();
}

void LinkClaim::adopt() {
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    if (o.id == id_ && id_ != 0) o.thread = std::this_thread::get_id();
}

std::optional<std::string> linkBusyText() {
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    if (o.id == 0 || o.thread == std::this_thread::get_id()) return std::nullopt;
    return o.busyText;
}

}  // namespace vantor
