// tarvik-listen: a small ground-station receiver for checking a set-up and
// for tests. Connects to the plug-in, checks the hello, reads frames back to
// back, validates every frame against the parameter definition file and
// shows the decoded values.
//
// Usage: tarvik-listen [--host H] [--port P] [--prn FILE]
//                      [--frames N | --seconds S] [--json | --csv | --quiet]
//                      [--stats] [--array NAME=float|int|hex]... [--timeout MS]
//                      [--record FILE]
//        tarvik-listen --version
//
// Output: on a terminal, a table of the latest values refreshed in place;
// --json one JSON object per frame ({"seq":N,"time_ns":T,"values":{...}});
// --csv a header line, then one line per frame; when standard output is no
// terminal and no format is given, one plain line per frame
// ("seq=N time_ns=T name=value ..."); --quiet nothing per frame.
// --stats prints one line at the end, on standard error.
//
// --record FILE keeps every byte received, hello included, as it came.
//
// Blob values are shown as hex unless --array names them float or int.
// Exit status: 0 every frame valid; 1 a protocol error (invalid frame,
// sequence gap, bad hello); 2 bad usage, parameter definition file, or a
// record file that cannot be written; 3 no connection, or the connection
// closed or went silent before the requested frames arrived.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/socket.h"
#include "platform/terminal.h"
#include "tarvik_version.h"
#include "tools/tarvik-listen/frame_decoder.h"
#include "tools/tarvik-listen/prn_parser.h"

namespace {

// kTable and kPlain are also picked in main when no format option is given, by whether standard
// output is a terminal.
enum class OutputMode { kTable, kJson, kCsv, kPlain, kQuiet };

// ParseOptions lets at most one of frames and seconds be set. formatGiven stays false until
// --json, --csv or --quiet is seen, so main can choose the mode afterwards. blobViews maps a
// parameter name to the view given with --array.
struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = 49000;
  std::string prn;
  std::string record;
  int64_t frames = -1;   // -1 = no limit
  double seconds = -1;   // -1 = no limit
  int timeoutMs = 3000;
  bool stats = false;
  bool formatGiven = false;
  OutputMode mode = OutputMode::kPlain;
  std::map<std::string, listen::BlobView> blobViews;
};

// Run keeps the first of these that applies, so a later connection problem does not replace a
// protocol error.
constexpr int kExitOk = 0;
constexpr int kExitProtocol = 1;
constexpr int kExitUsage = 2;
constexpr int kExitConnection = 3;

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: tarvik-listen [--host H] [--port P] [--prn FILE] [--frames N | --seconds S]\n"
               "                     [--json | --csv | --quiet] [--stats] [--array NAME=float|int|hex]...\n"
               "                     [--timeout MS] [--record FILE]\n"
               "       tarvik-listen --version\n"
               "  --host H        plug-in host (default 127.0.0.1)\n"
               "  --port P        plug-in port (default 49000)\n"
               "  --prn FILE      parameter definition file (default: BrevXPlane.prn in the\n"
               "                  plug-in's working folder)\n"
               "  --frames N      stop after N frames\n"
               "  --seconds S     stop after S seconds\n"
               "  --json          one JSON object per frame\n"
               "  --csv           a header line, then one line per frame\n"
               "  --quiet         no output per frame\n"
               "  --stats         at the end, one line of statistics on standard error\n"
               "  --array N=K     show blob parameter N as floats, ints or hex (default hex)\n"
               "  --timeout MS    give up when nothing arrives for MS milliseconds (default 3000)\n"
               "  --record FILE   write every byte received, hello included, to FILE\n"
               "  --version       show the version\n");
}

// The plug-in's working-folder rule: $PUBLIC/Documents, else
// $ALLUSERSPROFILE/Documents, then Brev/BrevXPlaneFiles; else the relative
// folder BrevXPlaneFiles.
std::string DefaultPrnPath() {
  // The first variable that is set, non-empty and whose Documents folder exists decides the path.
  // The Brev subfolders and the file itself are not checked here, so a missing file is reported
  // later by LoadPrnFile.
  for (const char* variable : {"PUBLIC", "ALLUSERSPROFILE"}) {
    std::string base;
    if (!platform::GetEnvironment(variable, base) || base.empty()) continue;
    std::string documents = platform::JoinPath(base, "Documents");
    if (!platform::IsDirectory(documents)) continue;
    return platform::JoinPath(platform::JoinPath(platform::JoinPath(documents, "Brev"), "BrevXPlaneFiles"),
                              "BrevXPlane.prn");
  }
  return platform::JoinPath("BrevXPlaneFiles", "BrevXPlane.prn");
}

// Accepts only when strtod consumed at least one character and stopped at the end of the text, so
// "5x" and "" fail. A NaN fails the minimum comparison and is rejected. Fractions pass here and
// are checked by the callers.
bool ParseNumber(const char* text, double minimum, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && value >= minimum;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i past the option's value so the value is not read as an option on the next turn. On a
    // missing value it reports and returns null, and each caller then returns false.
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvik-listen: %s needs a value\n", a.c_str());
        return nullptr;
      }
      return argv[++i];
    };
    double number = 0;
    const char* v = nullptr;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(kExitOk);
    } else if (a == "--version") {
      std::printf("tarvik-listen %s\n", TARVIK_VERSION);
      std::exit(kExitOk);
    } else if (a == "--record") {
      if ((v = next()) == nullptr) return false;
      o.record = v;
    } else if (a == "--host") {
      if ((v = next()) == nullptr) return false;
      o.host = v;
    } else if (a == "--port") {
      if ((v = next()) == nullptr) return false;
      // The cast comparison rejects fractional ports: 80.5 truncates to 80, which differs from the
      // parsed value.
      if (!ParseNumber(v, 1, number) || number > 65535 || number != static_cast<int>(number)) {
        std::fprintf(stderr, "tarvik-listen: bad port '%s'\n", v);
        return false;
      }
      o.port = static_cast<uint16_t>(number);
    } else if (a == "--prn") {
      if ((v = next()) == nullptr) return false;
      o.prn = v;
    } else if (a == "--frames") {
      if ((v = next()) == nullptr) return false;
      // Same round-trip test for frame counts: 2.5 fails because it does not survive conversion
      // through int64_t.
      if (!ParseNumber(v, 1, number) || number != static_cast<double>(static_cast<int64_t>(number))) {
        std::fprintf(stderr, "tarvik-listen: bad frame count '%s'\n", v);
        return false;
      }
      o.frames = static_cast<int64_t>(number);
    } else if (a == "--seconds") {
      if ((v = next()) == nullptr) return false;
      if (!ParseNumber(v, 0.001, number)) {
        std::fprintf(stderr, "tarvik-listen: bad seconds '%s'\n", v);
        return false;
      }
      o.seconds = number;
    } else if (a == "--timeout") {
      if ((v = next()) == nullptr) return false;
      // The upper bound is one hour in milliseconds. Fractions are truncated by the cast below, so
      // 1.9 becomes 1.
      if (!ParseNumber(v, 1, number) || number > 3600000) {
        std::fprintf(stderr, "tarvik-listen: bad timeout '%s'\n", v);
        return false;
      }
      o.timeoutMs = static_cast<int>(number);
    } else if (a == "--json" || a == "--csv" || a == "--quiet") {
      // A second format flag is an error even when it repeats the first.
      if (o.formatGiven) {
        std::fprintf(stderr, "tarvik-listen: give only one of --json, --csv and --quiet\n");
        return false;
      }
      o.formatGiven = true;
      o.mode = a == "--json" ? OutputMode::kJson : (a == "--csv" ? OutputMode::kCsv : OutputMode::kQuiet);
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--array") {
      if ((v = next()) == nullptr) return false;
      std::string spec = v;
      // Splits at the last '=', so a name may itself contain '=': "a=b=int" gives the name "a=b".
      // Text without '=' leaves kind empty and is rejected below, before substr is reached with
      // npos.
      size_t eq = spec.rfind('=');
      std::string kind = eq == std::string::npos ? "" : spec.substr(eq + 1);
      listen::BlobView view;
      if (kind == "float") {
        view = listen::BlobView::kFloats;
      } else if (kind == "int") {
        view = listen::BlobView::kInts;
      } else if (kind == "hex") {
        view = listen::BlobView::kHex;
      } else {
        std::fprintf(stderr, "tarvik-listen: --array wants NAME=float, NAME=int or NAME=hex, not '%s'\n", v);
        return false;
      }
      o.blobViews[spec.substr(0, eq)] = view;
    } else {
      std::fprintf(stderr, "tarvik-listen: unknown option '%s'\n", a.c_str());
      return false;
    }
  }
  // Checked after the loop so the order of the two options does not matter.
  if (o.frames >= 0 && o.seconds >= 0) {
    std::fprintf(stderr, "tarvik-listen: give --frames or --seconds, not both\n");
    return false;
  }
  return true;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Text without a comma, quote, CR or LF is returned as is. Otherwise it is wrapped in quotes with
// each quote doubled, so a"b becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Formats as DDD:HH:MM:SS.mmm, with the whole-day count first. For example, one day plus
// 3723004000000 ns gives 001:01:02:03.004.
std::string DayTime(int64_t ns) {
  constexpr int64_t kDay = 86400000000000LL;
  char text[64];
  int64_t r = ns % kDay;
  std::snprintf(text, sizeof text, "%03lld:%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ns / kDay),
                static_cast<long long>((r / 3600000000000LL) % 24), static_cast<long long>((r / 60000000000LL) % 60),
                static_cast<long long>((r / 1000000000LL) % 60), static_cast<long long>((r % 1000000000LL) / 1000000));
  return text;
}

// Writes each decoded frame in the chosen mode. Begin must be called once before the first Frame
// so that the CSV header and the terminal escape set-up come first.
class Output {
 public:
  // Numbers 1 and 2 are the time entries and are skipped, since the frame's time is shown
  // separately. columns_ follows the map's ascending number order, which fixes the CSV column
  // order.
  Output(const Options& options, const listen::ParameterTable& table) : o_(options), table_(table) {
    // Unique keys for the JSON objects: a repeated name gets its number.
    std::map<std::string, int> seen;
    for (const auto& [number, definition] : table) {
      if (number < 3) continue;
      seen[definition.name]++;
    }
    for (const auto& [number, definition] : table) {
      if (number < 3) continue;
      // A shared name gets its number in every use: two parameters called alt, numbered 10 and 12,
      // become alt#10 and alt#12.
      keys_[number] = seen[definition.name] > 1 ? definition.name + "#" + std::to_string(number) : definition.name;
      columns_.push_back(number);
    }
  }

  void Begin() {
    if (o_.mode == OutputMode::kCsv) {
      std::string line = "seq,time_ns";
      for (uint32_t number : columns_) line += "," + CsvField(keys_[number]);
      std::printf("%s\n", line.c_str());
    }
    if (o_.mode == OutputMode::kTable) platform::EnableTerminalEscapes();
  }

  // last is true only for the frame that reaches --frames. It makes the table draw even inside the
  // 100 ms throttle, so the final values stay on screen.
  void Frame(const listen::DecodedFrame& f, bool last) {
    switch (o_.mode) {
      case OutputMode::kJson: {
        std::string line = "{\"seq\":" + std::to_string(f.sequence) + ",\"time_ns\":" + std::to_string(f.timeNs) +
                           ",\"values\":{";
        bool first = true;
        for (const listen::DecodedValue& v : f.values) {
          if (!first) line += ",";
          first = false;
          line += JsonString(keys_[v.definition->number]) + ":" + listen::FormatValue(v, ViewOf(v), true);
        }
        std::printf("%s}}\n", line.c_str());
        break;
      }
      case OutputMode::kCsv: {
        // Values are keyed by number so each lands in its column. A parameter absent from this
        // frame gets an empty field, because operator[] inserts an empty string.
        std::map<uint32_t, std::string> byNumber;
        for (const listen::DecodedValue& v : f.values) {
          byNumber[v.definition->number] = listen::FormatValue(v, ViewOf(v), false);
        }
        std::string line = std::to_string(f.sequence) + "," + std::to_string(f.timeNs);
        for (uint32_t number : columns_) line += "," + CsvField(byNumber[number]);
        std::printf("%s\n", line.c_str());
        break;
      }
      case OutputMode::kPlain: {
        std::string line = "seq=" + std::to_string(f.sequence) + " time_ns=" + std::to_string(f.timeNs);
        for (const listen::DecodedValue& v : f.values) {
          line += " " + keys_[v.definition->number] + "=" + listen::FormatValue(v, ViewOf(v), false);
        }
        std::printf("%s\n", line.c_str());
        break;
      }
      case OutputMode::kTable: {
        auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms. Frames skipped here are not shown, but Run still checks
        // every one.
        if (!last && now - lastDrawn_ < std::chrono::milliseconds(100)) break;
        lastDrawn_ = now;
        // Cursor home and clear to end of screen, the usual ANSI sequences, so each redraw
        // replaces the previous one.
        std::string screen = "\x1b[H\x1b[J";
        screen += "tarvik-listen " + o_.host + ":" + std::to_string(o_.port) + "   frame " + std::to_string(f.sequence) +
                  "   time " + DayTime(f.timeNs + 86400000000000LL) + "\n\n";
        for (const listen::DecodedValue& v : f.values) {
          char head[160];
          // Names are padded to 32 columns and cut at 64 characters.
          std::snprintf(head, sizeof head, "%6u  %-32.64s ", v.definition->number, keys_[v.definition->number].c_str());
          std::string value = listen::FormatValue(v, ViewOf(v), false);
          // Long values are cut to 200 characters: 197 of text plus the three dots.
          if (value.size() > 200) value = value.substr(0, 197) + "...";
          screen += head + value + "\n";
        }
        std::fputs(screen.c_str(), stdout);
        break;
      }
      case OutputMode::kQuiet:
        break;
    }
    // Flushed per frame so a reader on a pipe sees each line as soon as it is written.
    if (o_.mode != OutputMode::kQuiet) std::fflush(stdout);
  }

 private:
  // Looks up by parameter name and is asked for every value, not only blobs. Names not given with
  // --array get hex.
  listen::BlobView ViewOf(const listen::DecodedValue& v) const {
    auto it = o_.blobViews.find(v.definition->name);
    return it == o_.blobViews.end() ? listen::BlobView::kHex : it->second;
  }

  const Options& o_;
  const listen::ParameterTable& table_;
  // Display name for each parameter number, filled in the constructor.
  std::map<uint32_t, std::string> keys_;
  std::vector<uint32_t> columns_;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

// Keeps the received bytes in a file, as they came. The first failing
// write is remembered and no more are tried.
class Recorder {
 public:
  // Closes the file without reporting when Close was not called, which covers the early returns in
  // Run.
  ~Recorder() {
    if (file_ != nullptr) std::fclose(file_);
  }

  // Nothing to do for an empty path.
  bool Open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    path_ = path;
    // Mode "wb" truncates an existing file.
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) error = "cannot create the record file " + path;
    return file_ != nullptr;
  }

  void Write(const void* data, size_t size) {
    if (file_ == nullptr || failed_ || size == 0) return;
    // Once a short write sets failed_, later bytes are dropped rather than written after a gap.
    failed_ = std::fwrite(data, 1, size, file_) != size;
  }

  // False when a write or the close failed.
  bool Close(std::string& error) {
    if (file_ == nullptr) return true;
    bool ok = !failed_ && std::fflush(file_) == 0 && std::ferror(file_) == 0;
    // fclose comes before && ok, so it runs even when ok is already false.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) error = "writing the record file " + path_ + " failed";
    return ok;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Nearest-rank percentile on a copy, with k = p·(n−1) rounded. With five values, p=0.5 gives k=2
// (the median), and p=0.99 gives 4.46, truncated to 4, the largest. Empty input gives 0.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  size_t k = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
  return values[k];
}

// Any status other than closed or timed out is reported as a failed connection.
const char* ReceiveProblem(platform::ReceiveStatus s) {
  switch (s) {
    case platform::ReceiveStatus::kClosed:
      return "the plug-in closed the connection";
    case platform::ReceiveStatus::kTimedOut:
      return "nothing arrived within the read time-out";
    default:
      return "the connection failed";
  }
}

// Loads the definition file, opens the record file, connects, checks the hello and then loops over
// frames. The first two steps fail with status 2 before any connection is made.
int Run(const Options& o) {
  std::string prnPath = o.prn.empty() ? DefaultPrnPath() : o.prn;
  listen::ParameterTable table;
  std::string error;
  if (!listen::LoadPrnFile(prnPath, table, error)) {
    std::fprintf(stderr, "tarvik-listen: %s\n", error.c_str());
    return kExitUsage;
  }
  Recorder recorder;
  if (!recorder.Open(o.record, error)) {
    std::fprintf(stderr, "tarvik-listen: %s\n", error.c_str());
    return kExitUsage;
  }

  if (!platform::SocketStartup()) {
    std::fprintf(stderr, "tarvik-listen: the socket layer could not be started\n");
    return kExitConnection;
  }
  platform::Socket socket = platform::ConnectTcp(o.host, o.port, o.timeoutMs, &error);
  if (socket == platform::kInvalidSocket) {
    std::fprintf(stderr, "tarvik-listen: cannot connect to %s:%u: %s\n", o.host.c_str(), o.port, error.c_str());
    // Cleanup pairs with the successful SocketStartup on every path out of Run.
    platform::SocketCleanup();
    return kExitConnection;
  }

  int status = kExitOk;
  uint64_t frames = 0, protocolErrors = 0;
  std::vector<double> intervalsMs;
  int64_t previousTime = 0;
  Output output(o, table);
  const auto start = std::chrono::steady_clock::now();
  // Without --seconds, each read may wait the full timeout. With it, the wait is the time left
  // plus 1 ms, capped at the timeout: --seconds 2 after 1500 ms gives 501. Once the time is over
  // it returns 0.
  auto timeLeftMs = [&]() -> int {
    if (o.seconds < 0) return o.timeoutMs;
    double left = o.seconds * 1000.0 -
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<double>(left + 1, o.timeoutMs));
  };
  auto timeIsUp = [&]() {
    return o.seconds >= 0 &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o.seconds;
  };

  uint8_t hello[listen::kHelloSize];
  size_t got = 0;
  // The hello is read with the plain timeout, not the --seconds deadline.
  platform::ReceiveStatus rs = platform::ReceiveExactly(socket, hello, sizeof hello, o.timeoutMs, &got);
  // Whatever part arrived is recorded, even when the hello is short.
  recorder.Write(hello, got);
  if (rs != platform::ReceiveStatus::kReceived) {
    std::fprintf(stderr, "tarvik-listen: no hello from %s:%u: %s after %zu of 5 bytes\n", o.host.c_str(), o.port,
                 ReceiveProblem(rs), got);
    status = kExitConnection;
  } else if (!listen::IsValidHello(hello)) {
    std::fprintf(stderr, "tarvik-listen: bad hello %02x %02x %02x %02x %02x (expected 01 65 00 00 00)\n", hello[0],
                 hello[1], hello[2], hello[3], hello[4]);
    status = kExitProtocol;
    ++protocolErrors;
  } else {
    output.Begin();
    listen::FrameChecker checker(table);
    std::vector<uint8_t> frame;
    listen::DecodedFrame decoded;
    // Stops once the frame count is reached or the deadline has passed; both are tested before
    // each length word.
    while ((o.frames < 0 || static_cast<int64_t>(frames) < o.frames) && !timeIsUp()) {
      uint8_t lengthBytes[4];
      rs = platform::ReceiveExactly(socket, lengthBytes, 4, timeLeftMs(), &got);
      recorder.Write(lengthBytes, got);
      // A time-out caused by the --seconds deadline is a normal end, not an error.
      if (rs == platform::ReceiveStatus::kTimedOut && timeIsUp()) break;
      if (rs != platform::ReceiveStatus::kReceived) {
        std::fprintf(stderr, "tarvik-listen: after %llu frames %s\n", static_cast<unsigned long long>(frames),
                     ReceiveProblem(rs));
        // A connection problem sets status 3 only when no protocol error was seen before.
        status = status == kExitOk ? kExitConnection : status;
        break;
      }
      // The length word is little-endian.
      uint32_t length = static_cast<uint32_t>(lengthBytes[0]) | (static_cast<uint32_t>(lengthBytes[1]) << 8) |
                        (static_cast<uint32_t>(lengthBytes[2]) << 16) | (static_cast<uint32_t>(lengthBytes[3]) << 24);
      // A bad length word ends reading, because the start of the next frame cannot be found.
      std::string problem = listen::CheckLengthWord(length);
      if (!problem.empty()) {
        std::fprintf(stderr, "tarvik-listen: frame %llu: %s; the stream cannot be followed further\n",
                     static_cast<unsigned long long>(frames + 1), problem.c_str());
        ++protocolErrors;
        status = kExitProtocol;
        break;
      }
      // The length word counts only the bytes after itself. The buffer also holds the word,
      // because Check expects the whole frame.
      frame.resize(4 + static_cast<size_t>(length));
      std::memcpy(frame.data(), lengthBytes, 4);
      // Once the length word has arrived, the body is read with the full timeout even when the
      // --seconds deadline is near.
      rs = platform::ReceiveExactly(socket, frame.data() + 4, length, o.timeoutMs, &got);
      recorder.Write(frame.data() + 4, got);
      if (rs != platform::ReceiveStatus::kReceived) {
        std::fprintf(stderr, "tarvik-listen: frame %llu cut off after %zu of %u bytes: %s\n",
                     static_cast<unsigned long long>(frames + 1), got + 4, length + 4, ReceiveProblem(rs));
        status = status == kExitOk ? kExitConnection : status;
        break;
      }
      // Counted before checking, so invalid frames also count toward --frames and are still shown.
      ++frames;
      if (!checker.Check(frame.data(), frame.size(), decoded, error)) {
        std::fprintf(stderr, "tarvik-listen: frame %llu (sequence %u): %s\n", static_cast<unsigned long long>(frames),
                     decoded.sequence, error.c_str());
        ++protocolErrors;
        status = kExitProtocol;
      }
      // Intervals come from the frames' own time stamps, not arrival times, and need a previous
      // frame.
      if (frames > 1) intervalsMs.push_back(static_cast<double>(decoded.timeNs - previousTime) / 1e6);
      previousTime = decoded.timeNs;
      bool last = o.frames >= 0 && static_cast<int64_t>(frames) == o.frames;
      output.Frame(decoded, last);
    }
    // Statistics are printed only when the hello was valid.
    if (o.stats) {
      std::fprintf(stderr,
                   "tarvik-listen: frames %llu, interval ms p50 %.3f p99 %.3f max %.3f, sequence gaps %llu, "
                   "protocol errors %llu\n",
                   static_cast<unsigned long long>(frames), Percentile(intervalsMs, 0.5),
                   Percentile(intervalsMs, 0.99),
                   intervalsMs.empty() ? 0.0 : *std::max_element(intervalsMs.begin(), intervalsMs.end()),
                   static_cast<unsigned long long>(checker.SequenceGaps()),
                   static_cast<unsigned long long>(protocolErrors));
    }
  }
  platform::CloseSocket(socket);
  platform::SocketCleanup();
  // A record-file failure turns only a successful status into 2.
  if (!recorder.Close(error)) {
    std::fprintf(stderr, "tarvik-listen: %s\n", error.c_str());
    if (status == kExitOk) status = kExitUsage;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage(stderr);
    return kExitUsage;
  }
  // The mode is chosen here, after parsing, so the table is used only on a terminal and only when
  // no format was asked for.
  if (!options.formatGiven) options.mode = platform::StdoutIsTerminal() ? OutputMode::kTable : OutputMode::kPlain;
  return Run(options);
}
