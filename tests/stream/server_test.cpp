// The listener and stream threads over loopback, on a free port of
// 127.0.0.1: the hello, frames back to back, several ground stations at
// once, the connection limit, and stopping with clients connected.
#include "stream/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "platform/socket.h"
#include "plugin/shell_state.h"
#include "stream/frame_layout.h"
#include "stream/sampling.h"
#include "tests/catalogue/test_support.h"

namespace {

using test_support::AddDataRef;
using test_support::TakeStatusLines;

constexpr int kReadTimeoutMs = 5000;

class Client {
 public:
  explicit Client(uint16_t port) {
    std::string error;
    socket_ = platform::ConnectTcp("127.0.0.1", port, kReadTimeoutMs, &error);
    EXPECT_NE(socket_, platform::kInvalidSocket) << error;
  }
  ~Client() { platform::CloseSocket(socket_); }

  std::vector<uint8_t> Read(size_t size, platform::ReceiveStatus* status = nullptr) {
    std::vector<uint8_t> data(size);
    size_t got = 0;
    platform::ReceiveStatus s = platform::ReceiveExactly(socket_, data.data(), size, kReadTimeoutMs, &got);
    if (status != nullptr) *status = s;
    data.resize(got);
    return data;
  }

  bool ReadHello() {
    std::vector<uint8_t> hello = Read(5);
    return hello == std::vector<uint8_t>{0x01, 0x65, 0x00, 0x00, 0x00};
  }

  // One whole frame, by its length word.
  std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> length = Read(4);
    if (length.size() != 4) return {};
    std::vector<uint8_t> rest = Read(GetU32(length.data()));
    length.insert(length.end(), rest.begin(), rest.end());
    return length;
  }

 private:
  platform::Socket socket_ = platform::kInvalidSocket;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakexplm::Reset();
    Running = true;
    TakeStatusLines();
  }
  void TearDown() override {
    Running = false;
    StopListenerAndStreams();
    ReleaseVariableTable();
    TakeStatusLines();
  }

  uint16_t Start() {
    EXPECT_EQ(StartListenerOn("127.0.0.1", 0), kS_OK);
    return ListeningPort();
  }

  // Waits (bounded) until `count` streams run.
  static bool WaitForStreams(int count) {
    for (int i = 0; i < 500 && RunningStreamCount() != count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RunningStreamCount() == count;
  }
};

uint32_t Word(const std::vector<uint8_t>& frame, size_t offset) { return GetU32(frame.data() + offset); }

int64_t TimeOf(const std::vector<uint8_t>& frame) {
  return static_cast<int64_t>((static_cast<uint64_t>(Word(frame, 40)) << 32) | Word(frame, 52));
}

TEST_F(ServerTest, GroundStationGetsTheHelloThenNumberedFramesOfTheLatestValues) {
  AddDataRef("s/f", xplmType_Float).floatValue = 2.5f;
  AddDataRef("s/d", xplmType_Double).doubleValue = -8.25;
  ASSERT_EQ(BuildVariableTable("h\ns/f\ns/missing\ns/d\n"), kS_OK);
  uint16_t port = Start();
  ASSERT_NE(port, 0);
  FlightLoopCallback(0, 0, 0, nullptr);

  Client client(port);
  ASSERT_TRUE(client.ReadHello());
  int64_t previousTime = 0;
  for (uint32_t sequence = 1; sequence <= 4; ++sequence) {
    std::vector<uint8_t> frame = client.ReadFrame();
    ASSERT_EQ(frame.size(), 56u + 12 + 16);
    EXPECT_EQ(Word(frame, 0), frame.size() - 4);
    EXPECT_EQ(Word(frame, 4), sequence);
    EXPECT_EQ(Word(frame, 8), sequence);
    EXPECT_GT(TimeOf(frame), previousTime);
    previousTime = TimeOf(frame);
    EXPECT_EQ(Word(frame, 56), 3u);
    float f;
    std::memcpy(&f, frame.data() + 64, 4);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(Word(frame, 68), 5u);  // number 4 is missing: it did not resolve
    double d;
    std::memcpy(&d, frame.data() + 76, 8);
    EXPECT_EQ(d, -8.25);
  }
  std::vector<std::string> lines = TakeStatusLines();
  std::vector<std::string> expected = {"Ready for BREV Server Connection and Acquisition...", " ",
                                       "-- Start Data Acquisition -- "};
  EXPECT_EQ(lines, expected);
}

TEST_F(ServerTest, EachGroundStationHasItsOwnSequenceAndAClosedOneEndsItsStream) {
  ASSERT_EQ(BuildVariableTable("h\n"), kS_OK);
  uint16_t port = Start();
  {
    Client first(port);
    ASSERT_TRUE(first.ReadHello());
    for (int i = 0; i < 3; ++i) first.ReadFrame();
    Client second(port);
    ASSERT_TRUE(second.ReadHello());
    std::vector<uint8_t> frame = second.ReadFrame();
    ASSERT_EQ(frame.size(), 56u);
    EXPECT_EQ(Word(frame, 4), 1u);
    EXPECT_EQ(Word(first.ReadFrame(), 4), 4u);
    ASSERT_TRUE(WaitForStreams(2));
  }
  // Both ground stations hung up: their streams notice at the next send.
  ASSERT_TRUE(WaitForStreams(0));
  std::vector<std::string> lines = TakeStatusLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "BREV Server Terminated the Connection"), 2);

  // A reconnecting ground station starts at 1 again.
  Client again(port);
  ASSERT_TRUE(again.ReadHello());
  EXPECT_EQ(Word(again.ReadFrame(), 4), 1u);
}

TEST_F(ServerTest, AConnectionBeyondTheLimitIsClosedAtOnce) {
  ASSERT_EQ(BuildVariableTable("h\n"), kS_OK);
  uint16_t port = Start();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kMaxStreams; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(clients.back()->ReadHello());
  }
  Client extra(port);
  platform::ReceiveStatus status;
  std::vector<uint8_t> data = extra.Read(5, &status);
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(status == platform::ReceiveStatus::kClosed || status == platform::ReceiveStatus::kFailed);
  std::vector<std::string> lines = TakeStatusLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error - Too many BREV Server Connections (at most 8) - Connection Closed"),
            lines.end());
  // The others stream on.
  EXPECT_EQ(clients[0]->ReadFrame().size(), 56u);
}

TEST_F(ServerTest, StopReturnsPromptlyWithStalledAndActiveGroundStationsAnyNumberOfTimes) {
  // Large frames fill the socket buffers of a client that does not read.
  AddDataRef("s/big", xplmType_Data).bytes.assign(1 << 20, 0x5A);
  ASSERT_EQ(BuildVariableTable("h\ns/big\n"), kS_OK);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    Running = true;
    uint16_t port = Start();
    FlightLoopCallback(0, 0, 0, nullptr);
    Client stalled(port);  // never reads
    Client reading(port);
    ASSERT_TRUE(reading.ReadHello());
    reading.ReadFrame();
    ASSERT_TRUE(WaitForStreams(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stalled send blocks

    auto begin = std::chrono::steady_clock::now();
    Running = false;
    StopListenerAndStreams();
    auto took = std::chrono::steady_clock::now() - begin;
    // Not a timing check (stop takes about 50 ms): a stop that waits on the
    // stalled client would never return at all.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(RunningStreamCount(), 0);
    EXPECT_EQ(ListeningPort(), 0);
    // The port is free again: nothing listens there any more.
    std::string error;
    platform::Socket probe = platform::ConnectTcp("127.0.0.1", port, 1000, &error);
    EXPECT_EQ(probe, platform::kInvalidSocket);
    platform::CloseSocket(probe);
  }
}

TEST_F(ServerTest, ABusyPortIsReported) {
  ASSERT_EQ(BuildVariableTable("h\n"), kS_OK);
  std::string error;
  platform::SocketStartup();
  platform::Socket holder = platform::ListenTcp("127.0.0.1", 0, 1, &error);
  ASSERT_NE(holder, platform::kInvalidSocket) << error;
  EXPECT_EQ(StartListenerOn("127.0.0.1", platform::LocalPort(holder)), kE_FAIL);
  std::vector<std::string> lines = TakeStatusLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Could not createt a socket for BREV Server Connection");
  platform::CloseSocket(holder);
  platform::SocketCleanup();
}

}  // namespace
