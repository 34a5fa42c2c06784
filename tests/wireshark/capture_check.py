#!/usr/bin/env python3
"""Captures of the data link for the dissector's tests, and their check.

  capture_check.py pcap RAW OUT [--cut split]
      Writes a capture (pcap, Ethernet/IPv4/TCP on loopback) of the stream
      bytes in RAW (as tarvik-listen --record saved them: the hello, then
      frames). Without --cut every frame is one segment. With --cut split
      the segments are cut across frames: the hello split, a length word
      split, frames merged, a frame's end and the next one's start in one
      segment; frame 10 is damaged (an entry's size runs past the frame's
      end), frame 11 is left out of the stream (a sequence gap), and a
      second connection carries bytes that are no frame at all.

  capture_check.py check --lua LUA --prn PRN --json JSONL --pcap PCAP
                         [--cut split] [--trailing-frames]
      Decodes PCAP with tshark and the dissector and compares every
      frame's sequence number and time stamp, and every entry's parameter
      number and value, with what tarvik-listen --json printed for the same
      connection. Values are compared exactly (the raw bytes against the
      listener's numbers); the typed fields within the precision tshark
      prints. With --cut split it also expects the marks of the damaged
      frame, the gap and the garbage connection. --trailing-frames accepts
      frames after the last one the listener read (sent before it closed).
      Exits 1 with the first differences.
"""
import argparse
import json
import math
import struct
import subprocess
import sys

HELLO = bytes([0x01, 0x65, 0, 0, 0])
DAMAGED_SEQ = 10
DROPPED_SEQ = 11
DAMAGED_SIZE = 0x7FFFFFF0
SERVER_PORT = 49000
DAY_NS = 86400000000000


def split_frames(raw):
    if raw[:5] != HELLO:
        sys.exit("the record does not start with the hello")
    frames, at = [], 5
    while at + 4 <= len(raw):
        size = struct.unpack_from("<I", raw, at)[0] + 4
        if at + size > len(raw):
            break
        frames.append(bytearray(raw[at:at + size]))
        at += size
    return frames


def seq_of(frame):
    return struct.unpack_from("<I", frame, 4)[0]


# ---------------------------------------------------------------------------
# Writing captures.

def ip_checksum(header):
    total = sum(struct.unpack("!10H", header))
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


class PcapWriter:
    def __init__(self, path):
        self.out = open(path, "wb")
        self.out.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1))
        self.time_us = 1_000_000

    def packet(self, src_port, dst_port, seq, ack, flags, payload=b""):
        tcp = struct.pack("!HHIIBBHHH", src_port, dst_port, seq & 0xFFFFFFFF, ack & 0xFFFFFFFF,
                          5 << 4, flags, 65535, 0, 0)
        total = 20 + len(tcp) + len(payload)
        ip = bytearray(struct.pack("!BBHHHBBH4s4s", 0x45, 0, total, 0, 0x4000, 64, 6, 0,
                                   bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1])))
        struct.pack_into("!H", ip, 10, ip_checksum(bytes(ip)))
        ether = b"\x00" * 12 + b"\x08\x00"
        data = ether + bytes(ip) + tcp + payload
        self.time_us += 1000
        self.out.write(struct.pack("<IIII", self.time_us // 1_000_000, self.time_us % 1_000_000,
                                   len(data), len(data)))
        self.out.write(data)

    def connection(self, client_port, segments):
        """A connection from client_port to the server, which sends
        `segments` in order."""
        server_seq, client_seq = 1000, 5000
        syn, ack, psh = 0x02, 0x10, 0x08
        self.packet(client_port, SERVER_PORT, client_seq, 0, syn)
        self.packet(SERVER_PORT, client_port, server_seq, client_seq + 1, syn | ack)
        self.packet(client_port, SERVER_PORT, client_seq + 1, server_seq + 1, ack)
        seq = server_seq + 1
        for segment in segments:
            self.packet(SERVER_PORT, client_port, seq, client_seq + 1, psh | ack, bytes(segment))
            seq += len(segment)
            self.packet(client_port, SERVER_PORT, client_seq + 1, seq, ack)

    def close(self):
        self.out.close()


def split_segments(frames):
    """The stream cut so that the dissector has to reassemble: see the
    module's text. Frames are numbered from 1."""
    if len(frames) < 16:
        sys.exit("a split capture needs at least 16 frames")
    f = {seq_of(frame): frame for frame in frames}
    damaged = bytearray(f[DAMAGED_SEQ])
    # The size of the first entry after the header: far past the frame.
    struct.pack_into("<I", damaged, 56 + 4, DAMAGED_SIZE)
    segments = [
        HELLO[:1],
        HELLO[1:] + f[1][:10],
        f[1][10:],
        f[2][:2], f[2][2:30], f[2][30:],      # the length word split
        f[3] + f[4] + f[5],                   # three frames in one segment
        f[6] + f[7][:7],                      # a frame's end and the next one's start
        f[7][7:] + f[8] + f[9][:len(f[9]) // 2],
        f[9][len(f[9]) // 2:],
        damaged,
        # DROPPED_SEQ never sent
        f[12],
    ]
    rest = [f[s] for s in sorted(f) if s > 12]
    for i in range(0, len(rest), 2):
        segments.append(b"".join(rest[i:i + 2]))
    return segments


def write_pcap(raw_path, out_path, cut):
    raw = open(raw_path, "rb").read()
    frames = split_frames(raw)
    writer = PcapWriter(out_path)
    if cut == "split":
        writer.connection(40001, split_segments(frames))
        # Another connection that carries no frames at all.
        garbage = bytes((i * 37 + 11) % 256 for i in range(700))
        writer.connection(40002, [garbage[:300], garbage[300:]])
    else:
        writer.connection(40001, [HELLO] + frames)
    writer.close()


# ---------------------------------------------------------------------------
# Checking a decoded capture.

FIELDS = ["frame.number", "tcp.stream", "tarvik.hello_value", "tarvik.seq", "tarvik.seq2", "tarvik.time",
          "tarvik.time_text", "tarvik.param", "tarvik.size", "tarvik.value", "tarvik.int", "tarvik.float",
          "tarvik.double", "_ws.expert.message"]


def run_tshark(args, lua, prn, pcap, display_filter, fields):
    command = ["tshark", "-r", pcap, "-X", "lua_script:" + lua, "-o", "tarvik.prn:" + prn,
               "-Y", display_filter, "-T", "fields", "-E", "separator=/t", "-E", "occurrence=a",
               "-E", "aggregator=|"]
    for field in fields:
        command += ["-e", field]
    result = subprocess.run(command, capture_output=True, text=True)
    noise = [line for line in result.stderr.splitlines() if line.strip() and "could be dangerous" not in line]
    if result.returncode != 0 or noise:
        sys.exit("tshark failed (%d): %s" % (result.returncode, "\n".join(noise)))
    rows = []
    for line in result.stdout.splitlines():
        cells = line.split("\t")
        cells += [""] * (len(fields) - len(cells))
        rows.append({name: (cells[i].split("|") if cells[i] != "" else []) for i, name in enumerate(fields)})
    return rows


def load_prn(path):
    table = {}
    for line in open(path, encoding="latin-1").read().splitlines():
        line = line.rstrip("\r")
        if not line.strip():
            continue
        head = line.split(" DataSize = ")[0].split(" SystemParamType = ")[0]
        number = int(head.split(" ", 1)[0])
        kind = int(head.rsplit(" ", 1)[1])
        name = head.split(" ", 1)[1].rsplit(" ", 2)[0] if head.count(" ") >= 3 else ""
        table[number] = (name, kind)
    return table


def day_time_text(ns):
    t = ns + DAY_NS
    r = t % DAY_NS
    return "%03d:%02d:%02d:%02d.%03d" % (t // DAY_NS, (r // 3600000000000) % 24, (r // 60000000000) % 60,
                                         (r // 1000000000) % 60, (r % 1000000000) // 1000000)


def value_matches(kind, raw_hex, listened):
    """True when the value bytes the dissector shows are the value the
    listener printed, to the bit."""
    raw = bytes.fromhex(raw_hex)
    if kind in (0, 1):
        return len(raw) == 4 and struct.unpack("<i", raw)[0] == listened
    if kind == 2 or kind == 5:
        fmt = "<f" if kind == 2 else "<d"
        if len(raw) != struct.calcsize(fmt):
            return False
        value = struct.unpack(fmt, raw)[0]
        if listened is None:
            return not math.isfinite(value)
        return struct.pack(fmt, float(listened)) == raw
    return raw_hex == listened  # blobs: lowercase hex


def typed_matches(kind, text, listened):
    """The typed field as tshark prints it: ints exactly, floats and
    doubles to 6 and 15 significant digits (or more)."""
    if kind == 0:
        return int(text) == listened
    value = float(text)
    if listened is None:
        return not math.isfinite(value)
    fmt, digits = ("<f", 6) if kind == 2 else ("<d", 15)
    exact = struct.unpack(fmt, struct.pack(fmt, float(listened)))[0]
    return value == float("%.*g" % (digits, exact)) or struct.pack(fmt, value) == struct.pack(fmt, exact)


class Checker:
    def __init__(self, prn):
        self.prn = prn
        self.problems = []

    def fail(self, text):
        if len(self.problems) < 20:
            self.problems.append(text)

    def frames_of(self, rows):
        """Flattens the packets of one connection into frames: each frame a
        dict with seq, seq2, time, time_text and its entries."""
        frames = []
        for row in rows:
            params, sizes, values = row["tarvik.param"], row["tarvik.size"], row["tarvik.value"]
            if not (len(params) == len(sizes) == len(values)):
                self.fail("packet %s: %d parameters, %d sizes, %d values" %
                          (row["frame.number"], len(params), len(sizes), len(values)))
                continue
            typed = {0: list(row["tarvik.int"]), 2: list(row["tarvik.float"]), 5: list(row["tarvik.double"])}
            packet_frames = []
            for p, s, v in zip(params, sizes, values):
                p, s = int(p), int(s)
                if p == 1:
                    packet_frames.append({"entries": []})
                if not packet_frames:
                    self.fail("packet %s: an entry before the first header" % row["frame.number"])
                    break
                v = "" if v == "<MISSING>" else v
                kind = self.prn.get(p, ("", None))[1]
                want = {0: 4, 2: 4, 5: 8}.get(kind)
                t = typed[kind].pop(0) if want is not None and s == want and typed[kind] else None
                packet_frames[-1]["entries"].append((p, s, v, t))
            for key, name in (("seq", "tarvik.seq"), ("seq2", "tarvik.seq2"), ("time", "tarvik.time"),
                              ("time_text", "tarvik.time_text")):
                if len(row[name]) != len(packet_frames):
                    self.fail("packet %s: %d frames but %d %s" % (row["frame.number"], len(packet_frames),
                                                                 len(row[name]), name))
                for frame, text in zip(packet_frames, row[name]):
                    frame[key] = text
            for frame in packet_frames:
                frame["packet"] = row["frame.number"]
                frame["experts"] = row["_ws.expert.message"]
            frames.extend(packet_frames)
        return frames

    def compare_frame(self, decoded, listened, whole=True):
        seq = listened["seq"]
        if int(decoded["seq"]) != seq or int(decoded["seq2"]) != seq:
            self.fail("frame %d: sequence %s/%s" % (seq, decoded["seq"], decoded["seq2"]))
        if int(decoded["time"]) != listened["time_ns"]:
            self.fail("frame %d: time %s, listener %d" % (seq, decoded["time"], listened["time_ns"]))
        if decoded["time_text"] != day_time_text(listened["time_ns"]):
            self.fail("frame %d: time text %s, expected %s" % (seq, decoded["time_text"],
                                                              day_time_text(listened["time_ns"])))
        entries = [e for e in decoded["entries"] if e[0] > 2]
        names = list(listened["values"].items())
        if whole and len(entries) != len(names):
            self.fail("frame %d: %d entries, listener %d" % (seq, len(entries), len(names)))
        for (number, size, raw_hex, typed), (key, value) in zip(entries, names):
            name, kind = self.prn.get(number, ("?", None))
            if key.split("#")[0] != name:
                self.fail("frame %d: parameter %d is %r, listener has %r" % (seq, number, name, key))
                continue
            if not whole and size == DAMAGED_SIZE:
                continue
            if not value_matches(kind, raw_hex, value):
                self.fail("frame %d: %s bytes %s, listener %r" % (seq, name, raw_hex, value))
            if kind in (0, 2, 5) and (typed is None or not typed_matches(kind, typed, value)):
                self.fail("frame %d: %s typed value %r, listener %r" % (seq, name, typed, value))


def check(args):
    prn = load_prn(args.prn)
    listened = [json.loads(line) for line in open(args.json) if line.strip()]
    if not listened:
        sys.exit("the listener printed no frames")
    checker = Checker(prn)
    rows = run_tshark(args, args.lua, args.prn, args.pcap, "tarvik", FIELDS)
    for row in rows:
        for message in row["_ws.expert.message"]:
            if "Lua" in message or "Cannot decode" in message or "Dissector bug" in message:
                checker.fail("packet %s: %s" % (row["frame.number"], message))

    streams = sorted({row["tcp.stream"][0] for row in rows if row["tarvik.hello_value"] == ["101"]})
    if len(streams) != 1:
        sys.exit("expected one connection with a hello in the capture, found %d" % len(streams))
    stream = streams[0]
    frames = checker.frames_of([row for row in rows if row["tcp.stream"] == [stream]])

    expected = [f for f in listened if not (args.cut == "split" and f["seq"] == DROPPED_SEQ)]
    if args.trailing_frames and len(frames) > len(expected):
        frames = frames[:len(expected)]
    decoded_seqs = [int(f["seq"]) for f in frames]
    expected_seqs = [f["seq"] for f in expected]
    if decoded_seqs != expected_seqs:
        checker.fail("sequence numbers: dissector %s, listener %s" % (decoded_seqs, expected_seqs))
    for decoded, want in zip(frames, expected):
        damaged = args.cut == "split" and want["seq"] == DAMAGED_SEQ
        checker.compare_frame(decoded, want, whole=not damaged)

    if args.cut == "split":
        def seqs_marked(expert):
            marked = run_tshark(args, args.lua, args.prn, args.pcap, expert, ["tcp.stream", "tarvik.seq"])
            return sorted((row["tcp.stream"][0], tuple(row["tarvik.seq"])) for row in marked)
        malformed = seqs_marked("tarvik.malformed")
        if [m for m in malformed if m[0] == stream] != [(stream, (str(DAMAGED_SEQ),))]:
            checker.fail("malformed marks %s: expected one at frame %d" % (malformed, DAMAGED_SEQ))
        if not any(m[0] != stream for m in malformed):
            checker.fail("the connection without frames is not marked malformed")
        gaps = seqs_marked("tarvik.seq_gap")
        if gaps != [(stream, (str(DROPPED_SEQ + 1),))]:
            checker.fail("sequence gap marks %s: expected one at frame %d" % (gaps, DROPPED_SEQ + 1))

    if checker.problems:
        print("\n".join(checker.problems), file=sys.stderr)
        sys.exit(1)
    print("%d frames, %d entries: sequence numbers, time stamps and values as the listener's" %
          (len(frames), sum(len(f["entries"]) for f in frames)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("pcap")
    p.add_argument("raw")
    p.add_argument("out")
    p.add_argument("--cut", choices=["frames", "split"], default="frames")
    c = sub.add_parser("check")
    for name in ("--lua", "--prn", "--json", "--pcap"):
        c.add_argument(name, required=True)
    c.add_argument("--cut", choices=["frames", "split"], default="frames")
    c.add_argument("--trailing-frames", action="store_true")
    args = parser.parse_args()
    if args.command == "pcap":
        write_pcap(args.raw, args.out, args.cut)
    else:
        check(args)


if __name__ == "__main__":
    main()
