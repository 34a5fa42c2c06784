// The socket and precise-wait services the stream relies on, over loopback.
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/precise_wait.h"

namespace {

class SocketPair {
 public:
  SocketPair() {
    platform::SocketStartup();
    std::string error;
    // Port 0 lets the system choose a free port, and LocalPort reads it back so the client knows
    // where to connect. A backlog of 1 is enough for the single client.
    listener_ = platform::ListenTcp("127.0.0.1", 0, 1, &error);
    EXPECT_NE(listener_, platform::kInvalidSocket) << error;
    client = platform::ConnectTcp("127.0.0.1", platform::LocalPort(listener_), 5000, &error);
    EXPECT_NE(client, platform::kInvalidSocket) << error;
    platform::Endpoint peer;
    EXPECT_EQ(platform::AcceptConnection(listener_, 5000, &server, &peer), platform::AcceptStatus::kAccepted);
    EXPECT_EQ(peer.address, 0x7F000001u);
    EXPECT_EQ(peer.port, platform::LocalPort(client));
  }
  // The sockets are closed before SocketCleanup, which pairs with the SocketStartup call made in
  // the constructor.
  ~SocketPair() {
    platform::CloseSocket(client);
    platform::CloseSocket(server);
    platform::CloseSocket(listener_);
    platform::SocketCleanup();
  }
  // client and server are public so tests can use both ends directly; listener_ is needed only for
  // setup and teardown.
  platform::Socket client = platform::kInvalidSocket;
  platform::Socket server = platform::kInvalidSocket;

 private:
  platform::Socket listener_ = platform::kInvalidSocket;
};

TEST(SocketTest, LoopbackPeerIsLocalAndGetsTheLargerReceiveBuffer) {
  SocketPair pair;
  EXPECT_TRUE(platform::PeerIsLocal(pair.server));
  EXPECT_TRUE(platform::EnsureReceiveBufferAtLeast(pair.server, 262144));
  EXPECT_GE(platform::ReceiveBufferSize(pair.server), 262144);
}

TEST(SocketTest, SendAllDeliversABlockLargerThanTheBuffersWholeAndInOrder) {
  SocketPair pair;
  // An 8 MiB block is far beyond the buffers, so SendAll has to loop. Because the byte pattern
  // depends on the position, a dropped or reordered chunk would fail the final comparison.
  std::vector<uint8_t> block(8 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + (i >> 13));
  std::vector<uint8_t> received(block.size());
  size_t got = 0;
  std::thread reader([&] {
    // Small reads, so the sender meets a full buffer many times.
    while (got < received.size()) {
      size_t n = 0;
      size_t want = std::min<size_t>(65536, received.size() - got);
      if (platform::ReceiveExactly(pair.client, received.data() + got, want, 5000, &n) !=
          platform::ReceiveStatus::kReceived) {
        // Even when the read fails, n still counts the bytes that arrived, so the assert below
        // reports how far delivery got.
        got += n;
        break;
      }
      got += n;
    }
  });
  std::atomic<bool> keepGoing{true};
  // keepGoing stays true throughout, so only a complete send can end this call with kSent.
  EXPECT_EQ(platform::SendAll(pair.server, block.data(), block.size(), keepGoing, 50), platform::SendStatus::kSent);
  reader.join();
  ASSERT_EQ(got, block.size());
  EXPECT_TRUE(received == block);
}

TEST(SocketTest, StalledSendGivesUpWhenToldOrWhenShutDown) {
  SocketPair pair;
  // With nobody reading the client end, a 32 MiB send stalls once the buffers fill. After that,
  // only keepGoing or the shutdown can end it.
  std::vector<uint8_t> block(32 << 20);
  std::atomic<bool> keepGoing{true};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // After about 100 ms the flag drops, and the stalled SendAll is expected to return kStopped.
    keepGoing = false;
  });
  EXPECT_EQ(platform::SendAll(pair.server, block.data(), block.size(), keepGoing, 20), platform::SendStatus::kStopped);
  stopper.join();

  // The flag is reset so that the second call can end only through the shutdown, which must give
  // kFailed rather than kStopped.
  keepGoing = true;
  std::thread shutter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::ShutdownSocket(pair.server);
  });
  EXPECT_EQ(platform::SendAll(pair.server, block.data(), block.size(), keepGoing, 20), platform::SendStatus::kFailed);
  shutter.join();
  platform::Socket invalid = platform::kInvalidSocket;
  // An invalid socket also gives kFailed.
  EXPECT_EQ(platform::SendAll(invalid, block.data(), 1, keepGoing, 20), platform::SendStatus::kFailed);
}

TEST(SocketTest, AcceptTimesOutWithoutAConnection) {
  platform::SocketStartup();
  std::string error;
  platform::Socket listener = platform::ListenTcp("127.0.0.1", 0, 1, &error);
  ASSERT_NE(listener, platform::kInvalidSocket) << error;
  platform::Socket connection;
  // With no client, a 10 ms wait must give kTimedOut and set connection, which starts
  // uninitialised, to kInvalidSocket. A null endpoint is accepted.
  EXPECT_EQ(platform::AcceptConnection(listener, 10, &connection, nullptr), platform::AcceptStatus::kTimedOut);
  EXPECT_EQ(connection, platform::kInvalidSocket);
  platform::CloseSocket(listener);
  platform::SocketCleanup();
}

TEST(PreciseWaitTest, NeverReturnsBeforeTheDeadline) {
  platform::PreciseWaiter waiter;
  // Falls back to 1000 ticks per second when the reported frequency is not positive, so the tick
  // arithmetic below still gives a future deadline.
  const int64_t frequency = platform::HighResFrequency() > 0 ? platform::HighResFrequency() : 1000;
  for (int64_t micros : {0, 300, 2000, 5000}) {
    // Converts microseconds into counter ticks. For example, at 10,000,000 ticks per second, 300
    // µs is 300*10000000/1000000 = 3000 ticks. A value of 0 tests a deadline that has already been
    // reached.
    int64_t deadline = platform::HighResCounter() + micros * frequency / 1000000;
    waiter.WaitUntil(deadline);
    EXPECT_GE(platform::HighResCounter(), deadline) << micros;
  }
}

}  // namespace
