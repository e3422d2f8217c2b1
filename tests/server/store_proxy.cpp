/*
 * Forwards bytes between loopback TCP clients and a Unix socket, on one thread that polls every
 * connection. That thread alone owns the connections and their queues; callers steer it through
 * atomic flags and the loss settings under their mutex, which it reads as it goes round its loop.
 * A round accepts at most one client, queues what it reads with a due time, and sends a
 * direction's front chunk once that is due. A partition skips the round, loss moves due times
 * later, and a reset closes every pair. start() must succeed before resetAll(), which waits for
 * the thread.
 */
#include "server/store_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  std::string bytes;
  Clock::time_point due;
};

// One direction of a forwarded connection: what was read from `from` and waits to go to `to`.
struct Direction {
  int from;
  int to;
  std::deque<Chunk> queue;
  // Outlives the queue's emptying; the epoch at first, so it delays nothing.
  Clock::time_point lastDue{};
};

struct Pair {
  int client;
  int server;
  Direction up;    // client to database
  Direction down;  // database to client
};

// A zero linger time makes close() on a TCP socket drop unsent data and send RST instead of FIN.
void resetAndClose(int fd) {
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

}  // namespace

StoreProxy::StoreProxy(std::string target) : target_(std::move(target)) {}

// The join comes first because run() still polls the listener; joinable() is false when start()
// failed or was not called.
StoreProxy::~StoreProxy() {
  stopping_.store(true);
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

// Port 0 lets the kernel choose, and getsockname() reads the choice back. The thread starts last,
// so it sees listener_ already set.
bool StoreProxy::start(std::string* why) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    *why = std::string("cannot listen for the proxy: ") + std::strerror(errno);
    return false;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { run(); });
  return true;
}

void StoreProxy::partition() { partitioned_.store(true); }
void StoreProxy::heal() { partitioned_.store(false); }

void StoreProxy::setLoss(double share, std::chrono::milliseconds hold) {
  std::lock_guard lock(lossMutex_);
  lossShare_ = share;
  lossHold_ = hold;
}

// Returns once run() has closed the pairs and cleared the flag, or when the proxy is stopping.
void StoreProxy::resetAll() {
  resetWanted_.store(true);
  while (resetWanted_.load() && !stopping_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StoreProxy::run() {
  std::vector<std::unique_ptr<Pair>> pairs;
  std::mt19937 random(20270104);
  std::uniform_real_distribution<double> chance(0, 1);
  auto closePair = [](Pair& p, bool reset) {
    if (reset) {
      resetAndClose(p.client);
      resetAndClose(p.server);
    } else {
      ::close(p.client);
      ::close(p.server);
    }
  };
  while (!stopping_.load()) {
    // Tested before the partition, so resetAll() also finishes while the network is silent.
    if (resetWanted_.load()) {
      for (auto& p : pairs) closePair(*p, true);
      pairs.clear();
      resetWanted_.store(false);
    }
    if (partitioned_.load()) {
      // Nothing read, written, accepted or closed: the peers see a silent network.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // Slot 0 is the listener, then four slots per pair: up.from, up.to, down.from, down.to. Pair 1
    // thus has slots 5 to 8, and the loop below must walk them in this order.
    std::vector<pollfd> fds;
    fds.push_back({listener_, POLLIN, 0});
    auto now = Clock::now();
    for (auto& p : pairs) {
      for (Direction* d : {&p->up, &p->down}) {
        // Reads stop while much waits, so a held chunk pushes back on its sender as TCP would.
        short events = d->queue.size() < 64 ? POLLIN : 0;
        fds.push_back({d->from, events, 0});
        // The front chunk is enough, as due times never fall along a queue. Asking for POLLOUT
        // earlier would wake poll() at once on a writable socket and spin.
        bool due = !d->queue.empty() && d->queue.front().due <= now;
        fds.push_back({d->to, short(due ? POLLOUT : 0), 0});
      }
    }
    ::poll(fds.data(), fds.size(), 2);
    const std::size_t polled = pairs.size();  // a connection accepted now is served next round
    if (fds[0].revents & POLLIN) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0) {
        int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        std::strncpy(un.sun_path, target_.c_str(), sizeof un.sun_path - 1);
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&un), sizeof un) == 0) {
          ::fcntl(server, F_SETFL, O_NONBLOCK);
          int one = 1;
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          auto p = std::make_unique<Pair>();
          p->client = client;
          p->server = server;
          p->up = Direction{client, server, {}, {}};
          p->down = Direction{server, client, {}, {}};
          pairs.push_back(std::move(p));
          accepted_.fetch_add(1);
        } else {
          if (server >= 0) ::close(server);
          ::close(client);
        }
      }
    }
    // Copied together, so a round never mixes one setLoss() call's share with another's hold.
    double share;
    std::chrono::milliseconds hold;
    {
      std::lock_guard lock(lossMutex_);
      share = lossShare_;
      hold = lossHold_;
    }
    now = Clock::now();
    std::size_t slot = 1;
    std::vector<Pair*> ended;
    for (std::size_t i = 0; i < polled; ++i) {
      Pair* p = pairs[i].get();
      bool closed = false;
      for (Direction* d : {&p->up, &p->down}) {
        const pollfd& in = fds[slot++];
        const pollfd& out = fds[slot++];
        if (in.revents & (POLLIN | POLLHUP | POLLERR)) {
          char buffer[16384];
          ssize_t n = ::read(d->from, buffer, sizeof buffer);
          if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            closed = true;
          } else if (n > 0) {
            auto due = now;
            if (share > 0 && chance(random) < share) due += hold;
            // Keeps the order: after a chunk read at 0 ms and held to 300, one read at 10 ms
            // without a hold is due at 300 too.
            due = std::max(due, d->lastDue);
            d->lastDue = due;
            d->queue.push_back({std::string(buffer, std::size_t(n)), due});
          }
        }
        if ((out.revents & POLLOUT) && !d->queue.empty()) {
          Chunk& c = d->queue.front();
          ssize_t n = ::send(d->to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
          if (n > 0) {
            // After a partial send the rest stays at the front and goes first next time.
            c.bytes.erase(0, std::size_t(n));
            if (c.bytes.empty()) d->queue.pop_front();
          } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            closed = true;
          }
        }
        if (out.revents & (POLLHUP | POLLERR)) closed = true;
      }
      if (closed) ended.push_back(p);
    }
    // Closed only after the loop, since erasing inside it would shift pairs against their poll
    // slots.
    for (Pair* e : ended) {
      closePair(*e, false);
      std::erase_if(pairs, [e](const std::unique_ptr<Pair>& p) { return p.get() == e; });
    }
  }
  for (auto& p : pairs) closePair(*p, false);
}

}  // namespace velmora::testing
