// tarvik-listen as a program: exit status and messages against the real
// listener and against a misbehaving server, all over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/prn_file.h"
#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "platform/socket.h"
#include "stream/frame_layout.h"
#include "stream/sample_store.h"
#include "stream/server.h"
#include "tests/support/fake_xplm.h"
#include "tests/support/files.h"
#include "tests/support/status_lines.h"
#include "tests/support/temp_dir.h"

#ifndef TARVIK_LISTEN_PATH
#error "TARVIK_LISTEN_PATH must name the tarvik-listen program"
#endif

namespace {

using fakexplm::AddDataRef;
using testsupport::ReadFile;

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

class ListenCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakexplm::Reset();
    AddDataRef("c/f", xplmType_Float).floatValue = 0.5f;
    AddDataRef("c/N", xplmType_FloatArray).floats = {1.0f, 2.0f};
    ASSERT_EQ(BuildVariableTable("h\nc/f\nc/N\n", variables_), kS_OK);
    prn_ = folder_.Path("BrevXPlane.prn");
    ASSERT_EQ(WritePrnFile(prn_, variables_, status_), kS_OK);
  }
  void TearDown() override {
    running_ = false;
    server_.StopListenerAndStreams();
  }

  RunResult Listen(const std::string& arguments) {
    std::string out = folder_.Path("out.txt"), err = folder_.Path("err.txt");
    std::string command = std::string(TARVIK_LISTEN_PATH) + " --prn " + prn_ + " --timeout 3000 " + arguments + " >" +
                          out + " 2>" + err;
    int raw = std::system(command.c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return RunResult{status, ReadFile(out), ReadFile(err)};
  }

  // A one-connection server that sends `bytes` and closes.
  uint16_t Serve(std::vector<uint8_t> bytes) {
    platform::SocketStartup();
    std::string error;
    fakeListener_ = platform::ListenTcp("127.0.0.1", 0, 1, &error);
    uint16_t port = platform::LocalPort(fakeListener_);
    fakeServer_ = std::thread([this, bytes] {
      platform::Socket c = platform::kInvalidSocket;
      if (platform::AcceptConnection(fakeListener_, 10000, &c, nullptr) == platform::AcceptStatus::kAccepted) {
        std::atomic<bool> go{true};
        platform::SendAll(c, bytes.data(), bytes.size(), go, 50);
        platform::CloseSocket(c);
      }
    });
    return port;
  }
  void EndServe() {
    fakeServer_.join();
    platform::CloseSocket(fakeListener_);
    platform::SocketCleanup();
  }

  testsupport::TempDir folder_;
  std::string prn_;
  tVariableTable variables_;
  tSampleStore store_;
  testsupport::StatusLines status_;
  std::atomic<bool> running_{true};
  Server server_{store_, status_, running_};
  platform::Socket fakeListener_ = platform::kInvalidSocket;
  std::thread fakeServer_;
};

std::vector<uint8_t> HeaderOnlyFrame(uint32_t sequence, uint32_t claimedLength = 52) {
  std::vector<uint8_t> f(56, 0);
  PutU32(f.data(), claimedLength);
  PutU32(f.data() + 4, sequence);
  PutU32(f.data() + 8, sequence);
  PutU32(f.data() + 32, 1);
  PutU32(f.data() + 36, 4);
  PutU32(f.data() + 44, 2);
  PutU32(f.data() + 48, 4);
  return f;
}

TEST_F(ListenCliTest, ReadsValidFramesFromThePlugInAndExitsZero) {
  ServerSettings loopback;
  loopback.bindAddress = "127.0.0.1";
  loopback.port = 0;
  ASSERT_EQ(store_.Build(variables_.Entries(), variables_.Count()), kS_OK);
  ASSERT_EQ(server_.StartListener(loopback), kS_OK);
  store_.Sample();
  std::string port = std::to_string(server_.ListeningPort());

  RunResult json = Listen("--port " + port + " --frames 3 --json --array N=float --stats");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("{\"seq\":1,\"time_ns\":"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"values\":{\"f\":0.5,\"N\":[1,2]}}\n{\"seq\":2,"), std::string::npos) << json.out;
  EXPECT_NE(json.err.find("tarvik-listen: frames 3, interval ms p50 "), std::string::npos) << json.err;
  EXPECT_NE(json.err.find("sequence gaps 0, protocol errors 0"), std::string::npos) << json.err;

  RunResult csv = Listen("--port " + port + " --frames 2 --csv");
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.rfind("seq,time_ns,f,N\n1,", 0), 0u) << csv.out;
  EXPECT_NE(csv.out.find(",0.5,0000803f00000040\n2,"), std::string::npos) << csv.out;

  RunResult plain = Listen("--port " + port + " --frames 1");  // not a terminal: plain lines
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.rfind("seq=1 time_ns=", 0), 0u) << plain.out;
  EXPECT_NE(plain.out.find(" f=0.5 N=0000803f00000040\n"), std::string::npos) << plain.out;
}

TEST_F(ListenCliTest, ProblemsGiveNonZeroStatusAndSayWhat) {
  // Nobody listening.
  platform::SocketStartup();
  std::string error;
  platform::Socket closed = platform::ListenTcp("127.0.0.1", 0, 1, &error);
  std::string freePort = std::to_string(platform::LocalPort(closed));
  platform::CloseSocket(closed);
  platform::SocketCleanup();
  RunResult refused = Listen("--port " + freePort + " --frames 1");
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("cannot connect to 127.0.0.1:" + freePort), std::string::npos) << refused.err;

  // A server that closes without a hello.
  uint16_t port = Serve({});
  RunResult silent = Listen("--port " + std::to_string(port) + " --frames 1");
  EndServe();
  EXPECT_EQ(silent.status, 3);
  EXPECT_NE(silent.err.find("no hello"), std::string::npos) << silent.err;

  // A wrong hello.
  port = Serve({0x01, 0x66, 0, 0, 0});
  RunResult wrongHello = Listen("--port " + std::to_string(port) + " --frames 1");
  EndServe();
  EXPECT_EQ(wrongHello.status, 1);
  EXPECT_NE(wrongHello.err.find("bad hello 01 66 00 00 00"), std::string::npos) << wrongHello.err;

  // A frame out of sequence, then a cut-off stream.
  std::vector<uint8_t> bytes = {0x01, 0x65, 0, 0, 0};
  for (uint32_t s : {1u, 3u}) {
    std::vector<uint8_t> f = HeaderOnlyFrame(s);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  port = Serve(bytes);
  RunResult gap = Listen("--port " + std::to_string(port) + " --frames 2 --quiet --stats");
  EndServe();
  EXPECT_EQ(gap.status, 1);
  EXPECT_NE(gap.err.find("frame 2 (sequence 3): at byte 4: sequence number 3, expected 2"), std::string::npos)
      << gap.err;
  EXPECT_NE(gap.err.find("sequence gaps 1, protocol errors 1"), std::string::npos) << gap.err;

  // A length word that cannot start a frame.
  bytes = {0x01, 0x65, 0, 0, 0};
  std::vector<uint8_t> f = HeaderOnlyFrame(1, 12);
  bytes.insert(bytes.end(), f.begin(), f.end());
  port = Serve(bytes);
  RunResult badLength = Listen("--port " + std::to_string(port) + " --frames 5");
  EndServe();
  EXPECT_EQ(badLength.status, 1);
  EXPECT_NE(badLength.err.find("frame 1: frame length word 12 is shorter"), std::string::npos) << badLength.err;

  // Too few frames before the server hung up.
  bytes = {0x01, 0x65, 0, 0, 0};
  f = HeaderOnlyFrame(1);
  bytes.insert(bytes.end(), f.begin(), f.end());
  port = Serve(bytes);
  RunResult early = Listen("--port " + std::to_string(port) + " --frames 5");
  EndServe();
  EXPECT_EQ(early.status, 3);
  EXPECT_NE(early.err.find("after 1 frames the plug-in closed the connection"), std::string::npos) << early.err;

  RunResult usage = Listen("--frames 1 --seconds 2");
  EXPECT_EQ(usage.status, 2);
}

TEST_F(ListenCliTest, RecordKeepsEveryByteAsItCame) {
  // The hello, two frames and a third cut off by the server.
  std::vector<uint8_t> bytes = {0x01, 0x65, 0, 0, 0};
  for (uint32_t s : {1u, 2u}) {
    std::vector<uint8_t> f = HeaderOnlyFrame(s);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  std::vector<uint8_t> cut = HeaderOnlyFrame(3);
  bytes.insert(bytes.end(), cut.begin(), cut.begin() + 20);
  uint16_t port = Serve(bytes);
  std::string record = folder_.Path("stream.bin");
  RunResult r = Listen("--port " + std::to_string(port) + " --frames 5 --quiet --record " + record);
  EndServe();
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(ReadFile(record), std::string(bytes.begin(), bytes.end()));

  RunResult unwritable = Listen("--frames 1 --record " + folder_.Path("no-such-folder/stream.bin"));
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("cannot create the record file"), std::string::npos) << unwritable.err;
}

}  // namespace
