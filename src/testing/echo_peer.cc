#include "testing/echo_peer.h"

#include <array>
#include <utility>

#include <asio.hpp>

namespace lorvane {

namespace {

using asio::ip::tcp;
using asio::ip::udp;

}  // namespace

// Everything below is touched only by the peer's thread once it runs. `io` comes first so
// that it is destroyed last, after the sockets and timers that use it.
struct EchoPeer::State {
  explicit State(PeerScript s) : script(std::move(s)) {}

  asio::io_context io;
  PeerScript script;
  std::map<uint32_t, PacketBytes> received;  // the latest packet seen for each Seq

  tcp::acceptor acceptor{io};
  tcp::socket connection{io};
  PacketBytes tcpIn{};
  asio::steady_timer tcpDelay{io};
  int64_t replies = 0;  // on the current connection

  udp::socket udpSocket{io};
  udp::endpoint from;
  std::array<uint8_t, 2048> udpIn{};

  uint32_t remember(std::span<const uint8_t> bytes) {
    PacketBytes packet{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), packet.size()), packet.begin());
    const auto seq = ReadBigEndian<uint32_t>(packet.data() + SeqOffset);
    received[seq] = packet;
    return seq;
  }

  Reply replyFor(uint32_t seq) const {
    const auto it = script.replies.find(seq);
    if (it != script.replies.end()) return it->second;
    return Reply{Duration(0), {EchoOf(seq)}};
  }

  // Calls send(bytes) for each echo whose packet has arrived. The bytes are built in one
  // reused buffer, so that a flood of echoes allocates nothing here.
  template <typename Send>
  void build(const std::vector<Echo>& echoes, Send send) {
    for (const Echo& echo : echoes) {
      const auto it = received.find(echo.of);
      if (it == received.end()) continue;
      const size_t size = std::min(echo.size, outgoing.size());
      std::fill_n(outgoing.begin(), std::max(size, PacketSize), uint8_t{0});
      std::copy(it->second.begin(), it->second.end(), outgoing.begin());
      if (echo.seq) WriteBigEndian(outgoing.data() + SeqOffset, *echo.seq);
      const uint64_t stamp = ReadBigEndian<uint64_t>(outgoing.data() + TimestampOffset);
      WriteBigEndian(outgoing.data() + TimestampOffset,
                     stamp + static_cast<uint64_t>(echo.timestampShift.count()));
      if (echo.wrongMagic) outgoing[MagicOffset] = 'X';
      if (echo.garbled) std::fill_n(outgoing.begin(), size, uint8_t{0xA5});
      send(asio::buffer(outgoing, size));
    }
  }
  std::array<uint8_t, MaxEchoSize> outgoing{};
  std::array<uint8_t, 65'536> junk{};  // what a junk stream writes, over and over
};

namespace {

using State = EchoPeer::State;

void readPacket(State& st);

void acceptNext(State& st);

// Writes junk until the connection goes; the client's reads decide how fast.
void writeJunk(State& st) {
  asio::async_write(st.connection, asio::buffer(st.junk), [&st](const std::error_code& ec, size_t) {
    if (!ec) writeJunk(st);
  });
}

void acceptNext(State& st) {
  st.acceptor.async_accept(st.connection, [&st](const std::error_code& ec) {
    if (ec) return;
    st.replies = 0;
    if (st.script.resetOnAccept) {
      // Linger 0: closing sends a reset instead of an orderly end.
      std::error_code ignored;
      st.connection.set_option(asio::socket_base::linger(true, 0), ignored);
      st.connection.close(ignored);
      acceptNext(st);
      return;
    }
    if (st.script.junkStream) {
      writeJunk(st);
      return;
    }
    readPacket(st);
  });
}

void dropConnection(State& st) {
  std::error_code ignored;
  st.connection.close(ignored);
  acceptNext(st);
}

void readPacket(State& st) {
  asio::async_read(st.connection, asio::buffer(st.tcpIn), [&st](const std::error_code& ec, size_t) {
    if (ec) {
      if (ec != asio::error::operation_aborted) dropConnection(st);
      return;
    }
    const uint32_t seq = st.remember(st.tcpIn);
    if (st.script.silent) {
      readPacket(st);
      return;
    }
    // The stream waits with the reply: later packets stay unread until it has gone.
    const Reply reply = st.replyFor(seq);
    st.tcpDelay.expires_after(reply.delay);
    st.tcpDelay.async_wait([&st, reply](const std::error_code& waited) {
      if (waited) return;
      st.build(reply.echoes, [&st](asio::const_buffer bytes) {
        std::error_code ignored;
        asio::write(st.connection, bytes, ignored);
      });
      if (st.script.closeAfter >= 0 && ++st.replies >= st.script.closeAfter) {
        dropConnection(st);
        return;
      }
      readPacket(st);
    });
  });
}

void sendDatagrams(State& st, const std::vector<Echo>& echoes, const udp::endpoint& to) {
  st.build(echoes, [&st, &to](asio::const_buffer bytes) {
    std::error_code ignored;
    st.udpSocket.send_to(bytes, to, 0, ignored);
  });
}

void receiveDatagram(State& st) {
  st.udpSocket.async_receive_from(
      asio::buffer(st.udpIn), st.from, [&st](const std::error_code& ec, size_t n) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec && n > TimestampOffset && !st.script.silent) {
          const uint32_t seq = st.remember(std::span(st.udpIn.data(), n));
          const Reply reply = st.replyFor(seq);
          if (reply.delay <= Duration(0)) {
            sendDatagrams(st, reply.echoes, st.from);
          } else {
            // Each delayed reply has its own timer, so that replies can overtake each other.
            auto timer = std::make_shared<asio::steady_timer>(st.io, reply.delay);
            timer->async_wait([&st, timer, reply, to = st.from](const std::error_code& waited) {
              if (!waited) sendDatagrams(st, reply.echoes, to);
            });
          }
        }
        receiveDatagram(st);
      });
}

}  // namespace

EchoPeer::EchoPeer(PeerTransport transport, const std::string& host, PeerScript script)
    : state_(std::make_unique<State>(std::move(script))) {
  State& st = *state_;
  st.junk.fill(0x5A);
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) return;
  if (transport == PeerTransport::TCP) {
    const tcp::endpoint endpoint(address, 0);
    st.acceptor.open(endpoint.protocol(), ec);
    if (!ec) st.acceptor.bind(endpoint, ec);
    if (!ec) st.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return;
    port_ = st.acceptor.local_endpoint(ec).port();
    acceptNext(st);
  } else {
    const udp::endpoint endpoint(address, 0);
    st.udpSocket.open(endpoint.protocol(), ec);
    if (!ec) st.udpSocket.bind(endpoint, ec);
    if (ec) return;
    port_ = st.udpSocket.local_endpoint(ec).port();
    receiveDatagram(st);
  }
  thread_ = std::thread([&st] { st.io.run(); });
}

EchoPeer::~EchoPeer() {
  if (thread_.joinable()) {
    state_->io.stop();
    thread_.join();
  }
}

}  // namespace lorvane
