#pragma once

#include <optional>
#include <string>

namespace vantor {

// The program talks to the instrument through one operation at a time. An
// operation that runs on a worker holds the serial line for its whole run;
// while it does, every open from any other thread is refused with the
// holder's own words: what runs and how to stop it.
class LinkClaim {
public:
    // Takes the line for an operation about to start on a worker. Until the
    // worker adopts it, every open is refused. Empty (and `busyText()` says
    // who holds it) when the line is taken already.
    static std::optional<LinkClaim> take(const std::string& busyText);

    LinkClaim(LinkClaim&& other) noexcept;
    LinkClaim& operator=(LinkClaim&& other) noexcept;
    LinkClaim(const LinkClaim&) = delete;
    LinkClaim& operator=(const LinkClaim&) = delete;
    ~LinkClaim();  // frees the line

    // Called on the worker: its own opens go through.
    void adopt();

private:
    explicit LinkClaim(unsigned long long id) : id_(id) {}
    unsigned long long id_ = 0;  // 0 once moved from
};

// What holds the line, when an operation other than the calling thread's
// does; nothing when the calling thread may open a port.
std::optional<std::string> linkBusyText();

}  // namespace vantor
