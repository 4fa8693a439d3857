// vantor-sim-bridge --dosdevices DIR --com N
//
// Lends pseudo-terminals to simulators running under Wine (see
// BridgeProtocol.h). Prints the TCP port it listens on (127.0.0.1) as its first
// line, then serves until killed. Each opened line becomes DIR/comN.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BridgeProtocol.h"
#include "SimLine.h"

namespace {

using namespace vantor::sim;
namespace fs = std::filesystem;

// Loops over partial sends until all n bytes are gone. MSG_NOSIGNAL makes a send to a closed peer
// return an error here instead of raising SIGPIPE and ending the whole process. Returns false on
// any error or zero-byte send, possibly after some bytes have already gone out.
bool sendAll(int fd, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, bytes, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Loops over short reads until exactly n bytes have arrived. Returns false when the peer closes
// (recv returns 0) or on error, leaving the buffer partly filled.
bool recvAll(int fd, std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, bytes, n, 0);
        if (r <= 0) return false;
        bytes += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Appends v big-endian: 0x01020304 becomes the bytes 01 02 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The inverse of put32: reads four bytes big-endian, so b must hold at least four.
std::uint32_t get32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// Turns off Nagle batching so that small frames, such as the one-byte kWritten reply, go out at
// once; a failure is ignored.
void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// One opened line. serveControl creates it, serveData finds it by id through the sessions map, and
// the pump thread holds a copy, so the session lives as long as the last of these shared_ptr
// holders.
struct Session {
    std::unique_ptr<SimLine> line;
    std::mutex dataMutex;  // guards dataFd, reader and closed
    // The data connection's socket: -1 until a data connection attaches and again after
    // serveControl closes it; the session owns it once it is set.
    int dataFd = -1;
    // The pump thread; there is at most one per session, because serveData refuses a second attach
    // while this is joinable.
    std::thread reader;
    // The control connection has ended: no reader may start any more. A
    // reader started after its end would outlive the join and take the
    // session with it, joinable, from its own thread (std::terminate).
    bool closed = false;
};

// Guards sessions and nextSession, which the detached connection threads reach concurrently.
std::mutex sessionsMutex;
std::map<std::uint32_t, std::shared_ptr<Session>> sessions;
std::uint32_t nextSession = 1;
// Set once in main, as DIR/comN, before any connection thread starts. Every session repoints this
// same link, so the line opened last is the one it leads to.
fs::path comLink;

// Points the COM port at the device, replacing whatever it led to before.
void pointComPort(const std::string& device) {
    // Builds the new link under a temporary name, then renames it over comLink, so the path is
    // replaced in one step rather than removed and recreated. A ".new" left from an earlier
    // attempt is removed first, and that removal's error is ignored.
    const fs::path temp = comLink.string() + ".new";
    std::error_code ec;
    fs::remove(temp, ec);
    fs::create_symlink(device, temp, ec);
    // Renames only when the symlink was made. An error from either step is printed but not
    // returned, so the session still opens.
    if (!ec) fs::rename(temp, comLink, ec);
    if (ec) std::fprintf(stderr, "vantor-sim-bridge: cannot link %s: %s\n", comLink.c_str(),
                         ec.message().c_str());
}

// Forwards what the line reads to the data socket as frames: kData, the 4-byte rate reported with
// the read, a 2-byte length, then the bytes. A read of 0 ends the thread; a negative read is
// retried after 10 ms. The thread also stops once the data socket is gone or a send fails.
void pump(std::shared_ptr<Session> s) {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        int rate = 0;
        const long n = s->line->read(buffer.data(), buffer.size(), rate);
        if (n == 0) return;
        if (n < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(bridge::kData)};
        put32(frame, static_cast<std::uint32_t>(rate));
        // A 4096-byte buffer keeps n within 16 bits; for example, n = 300 gives the length bytes
        // 0x01 0x2C.
        frame.push_back(static_cast<std::uint8_t>(n >> 8));
        frame.push_back(static_cast<std::uint8_t>(n));
        frame.insert(frame.end(), buffer.begin(), buffer.begin() + n);
        // Holding the lock makes the dataFd check and the send one step with respect to
        // serveControl closing the socket.
        std::lock_guard<std::mutex> lock(s->dataMutex);
        if (s->dataFd < 0 || !sendAll(s->dataFd, frame.data(), frame.size())) return;
    }
}

// Serves a control connection whose first byte serveConnection has already read. kOpen plus a
// 4-byte rate opens a pseudo-terminal line, points the COM link at it, registers a session and
// replies kOpened with the id and the "COMn:" name. It then answers kWrite and kRate until the
// peer closes, an unknown op arrives, or a send fails, and finally tears the session down.
void serveControl(int fd, std::uint8_t first) {
    std::array<std::uint8_t, 4> rateBytes{};
    // Any other first byte, or a short rate, ends the connection with no reply and no session.
    if (first != bridge::kOpen || !recvAll(fd, rateBytes.data(), 4)) return;
    auto s = std::make_shared<Session>();
    s->line = makePseudoTerminalLine();
    // When the line does not open, the connection ends without a reply and nothing is registered.
    if (!s->line->open(static_cast<int>(get32(rateBytes.data())))) return;
    pointComPort(s->line->devicePath());
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        id = nextSession++;
        sessions[id] = s;
    }
    // comLink's file name is "comN", so substr(3) keeps only the number: "com4" gives "COM4:".
    const std::string name = "COM" + comLink.filename().string().substr(3) + ":";
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(bridge::kOpened)};
    put32(reply, id);
    reply.push_back(static_cast<std::uint8_t>(name.size() >> 8));
    reply.push_back(static_cast<std::uint8_t>(name.size()));
    reply.insert(reply.end(), name.begin(), name.end());
    bool ok = sendAll(fd, reply.data(), reply.size());

    std::vector<std::uint8_t> bytes;
    while (ok) {
        std::uint8_t op = 0;
        if (!recvAll(fd, &op, 1)) break;
        if (op == bridge::kWrite) {
            std::array<std::uint8_t, 4> length{};
            if (!recvAll(fd, length.data(), 4)) break;
            const std::uint32_t n = get32(length.data());
            // Lengths above 16 MiB end the session, so a bad length cannot make resize claim
            // unbounded memory.
            if (n > (1u << 24)) break;
            bytes.resize(n);
            if (!recvAll(fd, bytes.data(), n)) break;
            // The write's result is not checked; kWritten is sent whatever happened.
            s->line->write(bytes.data(), n);
            const auto done = static_cast<std::uint8_t>(bridge::kWritten);
            ok = sendAll(fd, &done, 1);
        } else if (op == bridge::kRate) {
            std::vector<std::uint8_t> answer{static_cast<std::uint8_t>(bridge::kRateIs)};
            put32(answer, static_cast<std::uint32_t>(s->line->lineRate()));
            ok = sendAll(fd, answer.data(), answer.size());
        } else {
            break;
        }
    }

    // The order matters here. Setting closed and taking the reader under the lock stops serveData
    // from starting another reader. The line is interrupted before the join because the reader may
    // be waiting in read. The join happens outside the lock because pump takes dataMutex to send.
    // Only after the join are the data socket and the line closed.
    std::thread reader;
    {
        std::lock_guard<std::mutex> lock(s->dataMutex);
        s->closed = true;
        reader = std::move(s->reader);
    }
    s->line->interrupt();
    if (reader.joinable()) reader.join();
    {
        std::lock_guard<std::mutex> lock(s->dataMutex);
        if (s->dataFd >= 0) ::close(s->dataFd);
        s->dataFd = -1;
    }
    s->line->close();
    std::lock_guard<std::mutex> lock(sessionsMutex);
    // Dropping the map's reference ends the session once no other holder remains.
    sessions.erase(id);
}

// Serves a data connection after kAttach. It reads a 4-byte session id, and if that session
// exists, is not closed and has no reader yet, hands it the socket and starts pump; otherwise it
// closes the socket.
void serveData(int fd) {
    std::array<std::uint8_t, 4> idBytes{};
    if (!recvAll(fd, idBytes.data(), 4)) {
        ::close(fd);
        return;
    }
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        const auto it = sessions.find(get32(idBytes.data()));
        if (it != sessions.end()) s = it->second;
    }
    if (!s) {
        ::close(fd);
        return;
    }
    // Testing closed under dataMutex orders this with serveControl's teardown. Either the reader
    // starts before closed is set and is joined there, or the attach is refused.
    std::lock_guard<std::mutex> lock(s->dataMutex);
    if (s->closed || s->reader.joinable()) {
        ::close(fd);
        return;
    }
    s->dataFd = fd;
    // pump receives its own shared_ptr, which keeps the session alive while it runs.
    s->reader = std::thread(pump, s);
}

// Runs on its own detached thread for each accepted socket; the first byte decides between a data
// and a control connection.
void serveConnection(int fd) {
    noDelay(fd);
    std::uint8_t first = 0;
    if (!recvAll(fd, &first, 1)) {
        ::close(fd);
        return;
    }
    if (first == bridge::kAttach) {
        serveData(fd);  // the session owns the socket from now on
        return;
    }
    // Control sockets are closed here once serveControl returns; data sockets are left open
    // because their session closes them.
    serveControl(fd, first);
    ::close(fd);
}

}  // namespace

// Reads options in pairs: a trailing option without a value is ignored, and a repeated option
// keeps its last value. atoi yields 0 for text that is not a number, which the check below
// rejects.
int main(int argc, char** argv) {
    std::string dir;
    int com = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dosdevices") dir = argv[i + 1];
        if (option == "--com") com = std::atoi(argv[i + 1]);
    }
    if (dir.empty() || com < 1) {
        std::fprintf(stderr, "usage: vantor-sim-bridge --dosdevices DIR --com N\n");
        return 2;
    }
    comLink = fs::path(dir) / ("com" + std::to_string(com));

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zero port left by value-initialisation lets the kernel choose a free port; getsockname
    // then reads back which one it chose.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("vantor-sim-bridge");
        return 1;
    }
    // The port must be the first line of output and is flushed at once, since stdout to a pipe is
    // fully buffered and the caller waits for this line.
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        // A failed accept is simply retried.
        if (fd < 0) continue;
        std::thread(serveConnection, fd).detach();
    }
}
