// The listener and stream threads over loopback, on a free port of
// 127.0.0.1: the hello, frames back to back, several ground stations at
// once, the connection limit, stations that arrive in a burst, reconnect at
// once or stop reading, stopping with clients connected, and exceptions on
// the server's threads.
#include "stream/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "platform/socket.h"
#include "stream/frame_layout.h"
#include "stream/sample_store.h"
#include "tests/support/fake_xplm.h"
#include "tests/support/status_lines.h"

namespace {

using fakexplm::AddDataRef;

constexpr int kReadTimeoutMs = 5000;

class Client {
 public:
  explicit Client(uint16_t port) {
    std::string error;
    socket_ = platform::ConnectTcp("127.0.0.1", port, kReadTimeoutMs, &error);
    EXPECT_NE(socket_, platform::kInvalidSocket) << error;
  }
  ~Client() { platform::CloseSocket(socket_); }

  // "127.0.0.1:port" as the server sees this client.
  std::string Name() const { return "127.0.0.1:" + std::to_string(platform::LocalPort(socket_)); }
  void Close() { platform::CloseSocket(socket_); }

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

// A server of the test's own over its own variables, sample store, status
// lines and running flag.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { fakexplm::Reset(); }
  void TearDown() override {
    running_ = false;
    server_.StopListenerAndStreams();
  }

  // The variables of a variable file's text, laid out in the store.
  void Load(const std::string& variableFile) {
    ASSERT_EQ(BuildVariableTable(variableFile, variables_), kS_OK);
    ASSERT_EQ(store_.Build(variables_.Entries(), variables_.Count()), kS_OK);
  }

  // One variable of 1 MB: its frames fill the socket buffers of a station
  // that does not read at once, so the station's stream blocks in its send.
  void LoadOneMegabyteFrames() {
    AddDataRef("s/big", xplmType_Data).bytes.assign(1 << 20, 0x5A);
    Load("h\ns/big\n");
  }

  std::vector<std::string> TakeStatusLines() { return status_.Take(); }

  static ServerSettings Loopback() {
    ServerSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.port = 0;
    return settings;
  }

  uint16_t Start(const ServerSettings& settings = Loopback()) {
    EXPECT_EQ(server_.StartListener(settings), kS_OK);
    return server_.ListeningPort();
  }

  // Waits (bounded) until `count` streams run.
  bool WaitForStreams(int count) {
    for (int i = 0; i < 500 && server_.RunningStreamCount() != count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return server_.RunningStreamCount() == count;
  }

  tVariableTable variables_;
  tSampleStore store_;
  testsupport::StatusLines status_;
  std::atomic<bool> running_{true};
  Server server_{store_, status_, running_};
};

uint32_t Word(const std::vector<uint8_t>& frame, size_t offset) { return GetU32(frame.data() + offset); }

int64_t TimeOf(const std::vector<uint8_t>& frame) {
  return static_cast<int64_t>((static_cast<uint64_t>(Word(frame, 40)) << 32) | Word(frame, 52));
}

TEST_F(ServerTest, GroundStationGetsTheHelloThenNumberedFramesOfTheLatestValues) {
  AddDataRef("s/f", xplmType_Float).floatValue = 2.5f;
  AddDataRef("s/d", xplmType_Double).doubleValue = -8.25;
  ASSERT_NO_FATAL_FAILURE(Load("h\ns/f\ns/missing\ns/d\n"));
  uint16_t port = Start();
  ASSERT_NE(port, 0);
  store_.Sample();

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
  ASSERT_NO_FATAL_FAILURE(Load("h\n"));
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
  ASSERT_NO_FATAL_FAILURE(Load("h\n"));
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
  ASSERT_NO_FATAL_FAILURE(LoadOneMegabyteFrames());
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    running_ = true;
    uint16_t port = Start();
    store_.Sample();
    Client stalled(port);  // never reads
    Client reading(port);
    ASSERT_TRUE(reading.ReadHello());
    reading.ReadFrame();
    ASSERT_TRUE(WaitForStreams(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stalled send blocks

    auto begin = std::chrono::steady_clock::now();
    running_ = false;
    server_.StopListenerAndStreams();
    auto took = std::chrono::steady_clock::now() - begin;
    // Not a timing check (stop takes about 50 ms): a stop that waits on the
    // stalled client would never return at all.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(server_.RunningStreamCount(), 0);
    EXPECT_EQ(server_.ListeningPort(), 0);
    // The port is free again: nothing listens there any more.
    std::string error;
    platform::Socket probe = platform::ConnectTcp("127.0.0.1", port, 1000, &error);
    EXPECT_EQ(probe, platform::kInvalidSocket);
    platform::CloseSocket(probe);
  }
}

TEST_F(ServerTest, EveryStationOfABurstIsServedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Load("h\n"));
  // The burst arrives while the listener is busy (held before it accepts),
  // as when every station retries at the same moment after a reload.
  std::atomic<bool> hold{true};
  std::atomic<bool> held{false};
  ServerSettings settings = Loopback();
  settings.testHook = [&](ServerHookPoint point) {
    if (point != ServerHookPoint::kListenerBeforeAccept) return;
    held = true;
    for (int i = 0; i < 1000 && hold; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  uint16_t port = Start(settings);
  for (int i = 0; i < 500 && !held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(held);

  const auto burst = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kMaxStreams; ++i) clients.push_back(std::make_unique<Client>(port));
  hold = false;
  for (int i = 0; i < kMaxStreams; ++i) EXPECT_TRUE(clients[i]->ReadHello()) << "station " << i;
  // A connection the system had to drop from a full queue of pending
  // connections is retried only a second later: every station served
  // before that was queued, none dropped.
  EXPECT_LT(std::chrono::steady_clock::now() - burst, std::chrono::seconds(1));
}

TEST_F(ServerTest, AStationThatReconnectsAtOnceIsServedWhileTheOthersFillTheServer) {
  ASSERT_NO_FATAL_FAILURE(Load("h\n"));
  uint16_t port = Start();
  std::vector<std::unique_ptr<Client>> others;
  for (int i = 0; i < kMaxStreams - 1; ++i) {
    others.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(others.back()->ReadHello());
  }
  auto station = std::make_unique<Client>(port);
  ASSERT_TRUE(station->ReadHello());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    station->Close();  // hangs up, and at once:
    station = std::make_unique<Client>(port);
    ASSERT_TRUE(station->ReadHello());
    ASSERT_EQ(station->ReadFrame().size(), 56u);
  }
  std::vector<std::string> lines = TakeStatusLines();
  for (const std::string& line : lines) EXPECT_EQ(line.find("Too many"), std::string::npos) << line;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "BREV Server Terminated the Connection"), 20);
  // The others stream on.
  for (auto& other : others) EXPECT_EQ(other->ReadFrame().size(), 56u);
}

TEST_F(ServerTest, StationsThatTakeNoDataAreDisconnectedByNameAndFreeTheirSlots) {
  ASSERT_NO_FATAL_FAILURE(LoadOneMegabyteFrames());
  ServerSettings settings = Loopback();
  settings.stallLimitMs = 300;
  uint16_t port = Start(settings);
  std::vector<std::unique_ptr<Client>> stalled;
  for (int i = 0; i < kMaxStreams; ++i) stalled.push_back(std::make_unique<Client>(port));  // never read
  ASSERT_TRUE(WaitForStreams(kMaxStreams));

  // Every slot is held by a station that reads nothing, yet a new station is
  // served once the limit has passed.
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    Client station(port);
    served = station.ReadHello();
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(served);
  ASSERT_TRUE(WaitForStreams(0));
  std::vector<std::string> lines = TakeStatusLines();
  for (auto& client : stalled) {
    std::string expected = "Error - Ground station " + client->Name() + " took no data for 0.3 s - Connection Closed";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

TEST_F(ServerTest, AStationThatFallsBehindAndCatchesUpKeepsItsStream) {
  ASSERT_NO_FATAL_FAILURE(LoadOneMegabyteFrames());
  ServerSettings settings = Loopback();
  settings.stallLimitMs = 1000;
  uint16_t port = Start(settings);
  Client station(port);
  ASSERT_TRUE(station.ReadHello());
  uint32_t expected = 1;
  for (int pause = 0; pause < 3; ++pause) {
    // Well within the limit, but long enough that the stream's send blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> frame = station.ReadFrame();
      ASSERT_EQ(frame.size(), 56u + 8 + (1 << 20)) << "pause " << pause;
      ASSERT_EQ(Word(frame, 4), expected++);
    }
  }
  EXPECT_EQ(server_.RunningStreamCount(), 1);
  for (const std::string& line : TakeStatusLines()) EXPECT_EQ(line.find("took no data"), std::string::npos) << line;
}

TEST_F(ServerTest, AnExceptionOnAServerThreadEndsThatThreadWithOneLine) {
  ASSERT_NO_FATAL_FAILURE(Load("h\n"));
  std::atomic<int> streamFailures{1};
  ServerSettings settings = Loopback();
  settings.testHook = [&](ServerHookPoint point) {
    if (point == ServerHookPoint::kStreamStart && streamFailures.fetch_sub(1) > 0) {
      throw std::runtime_error("no stream today");
    }
  };
  uint16_t port = Start(settings);
  {
    Client failing(port);
    platform::ReceiveStatus status;
    EXPECT_TRUE(failing.Read(5, &status).empty());
    EXPECT_TRUE(status == platform::ReceiveStatus::kClosed || status == platform::ReceiveStatus::kFailed);
  }
  Client next(port);  // the listener goes on
  EXPECT_TRUE(next.ReadHello());
  std::vector<std::string> lines = TakeStatusLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error - BREV Server stream failed: no stream today"), 1);
  server_.StopListenerAndStreams();

  settings.testHook = [](ServerHookPoint point) {
    if (point == ServerHookPoint::kListenerBeforeAccept) throw std::bad_alloc();
  };
  running_ = true;
  port = Start(settings);
  // The listener ended, and with it the listening socket.
  bool refused = false;
  for (int i = 0; i < 500 && !refused; ++i) {
    platform::Socket probe = platform::ConnectTcp("127.0.0.1", port, 1000, nullptr);
    refused = probe == platform::kInvalidSocket;
    platform::CloseSocket(probe);
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(refused);
  lines = TakeStatusLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error - BREV Server listener failed: std::bad_alloc"), lines.end());
}

TEST_F(ServerTest, ABusyPortIsReported) {
  ASSERT_NO_FATAL_FAILURE(Load("h\n"));
  std::string error;
  platform::SocketStartup();
  platform::Socket holder = platform::ListenTcp("127.0.0.1", 0, 1, &error);
  ASSERT_NE(holder, platform::kInvalidSocket) << error;
  ServerSettings settings = Loopback();
  settings.port = platform::LocalPort(holder);
  EXPECT_EQ(server_.StartListener(settings), kE_FAIL);
  std::vector<std::string> lines = TakeStatusLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Error - Could not createt a socket for BREV Server Connection");
  platform::CloseSocket(holder);
  platform::SocketCleanup();
}

}  // namespace
