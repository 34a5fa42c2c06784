-- Wireshark / tshark dissector for the Tarvik flight data stream.
--
-- The plug-in serves TCP port 49000. After a connection is accepted it sends
-- a five-byte hello (the byte 0x01, then 101 as a little-endian 32-bit
-- value), then one frame about every 20 ms:
--
--   offset  size  content
--   0       4     frame size - 4
--   4, 8    4+4   sequence number (1 for the first frame), twice
--   12      20    zero
--   32      12    entry: parameter 1, size 4, high 32 bits of the time stamp
--   44      12    entry: parameter 2, size 4, low 32 bits of the time stamp
--   56      ...   entries: parameter number (4), value size n (4), value (n)
--
-- All numbers are little-endian. The time stamp counts nanoseconds since
-- local midnight at the start of January 1.
--
-- Fields: tarvik.hello, tarvik.hello_value; per frame tarvik.length,
-- tarvik.seq, tarvik.seq2, tarvik.time, tarvik.time_text; per entry
-- tarvik.param, tarvik.size, tarvik.value and, when the preference
-- tarvik.prn names a parameter definition file (BrevXPlane.prn), the typed
-- value tarvik.int, tarvik.float or tarvik.double. Expert infos:
-- tarvik.malformed (a frame that does not fit the format), tarvik.seq_gap
-- (a sequence number that does not follow the previous frame's),
-- tarvik.prn_problem (the parameter definition file cannot be used, or does
-- not describe an entry) and tarvik.client_data (bytes sent to the plug-in,
-- which never reads them).
--
-- Frames split over several TCP segments are reassembled, and several frames
-- in one segment are all decoded (the TCP preference "Allow subdissector to
-- reassemble TCP streams" must be on, as it is by default).
--
-- Install: copy this file into the personal Lua plugins folder (Help > About
-- Wireshark > Folders, "Personal Lua Plugins"), or load it for one run:
--   tshark -X lua_script:tarvik.lua -o tarvik.prn:/path/to/BrevXPlane.prn ...

local tarvik = Proto("tarvik", "Tarvik flight data stream")

local HELLO_SIZE = 5
local HELLO_MARKER = 0x01
local HELLO_VALUE = 101
local HEADER_SIZE = 56
local MIN_LENGTH = HEADER_SIZE - 4
-- The largest length word followed; anything above it is taken for garbage
-- rather than buffered.
local MAX_LENGTH = 256 * 1024 * 1024
local ENTRY_HEAD_SIZE = 8
local DAY_NS = 86400000000000

-- Parameters 1 and 2 of every frame, named even without a definition file.
local TIME_WORD_NAMES = { [1] = "CurrentTimeHigh", [2] = "CurrentTimeLow" }

local TYPE_INT, TYPE_DISCRETE, TYPE_FLOAT, TYPE_DOUBLE, TYPE_BLOB = 0, 1, 2, 5, 7
local TYPE_NAMES = {
  [0] = "int", [1] = "discrete", [2] = "float", [3] = "long", [4] = "ulong",
  [5] = "double", [6] = "ascii", [7] = "blob", [8] = "short", [9] = "ushort",
}

local f = {
  hello = ProtoField.uint8("tarvik.hello", "Hello marker", base.HEX),
  hello_value = ProtoField.uint32("tarvik.hello_value", "Hello value", base.DEC),
  length = ProtoField.uint32("tarvik.length", "Length (frame size - 4)", base.DEC),
  seq = ProtoField.uint32("tarvik.seq", "Sequence number", base.DEC),
  seq2 = ProtoField.uint32("tarvik.seq2", "Sequence number (copy)", base.DEC),
  time = ProtoField.int64("tarvik.time", "Time stamp (ns since local midnight, January 1)", base.DEC),
  time_text = ProtoField.string("tarvik.time_text", "Day of year and time"),
  param = ProtoField.uint32("tarvik.param", "Parameter", base.DEC),
  size = ProtoField.uint32("tarvik.size", "Value size", base.DEC),
  value = ProtoField.bytes("tarvik.value", "Value"),
  int = ProtoField.int32("tarvik.int", "Int value", base.DEC),
  float = ProtoField.float("tarvik.float", "Float value"),
  double = ProtoField.double("tarvik.double", "Double value"),
}
tarvik.fields = { f.hello, f.hello_value, f.length, f.seq, f.seq2, f.time, f.time_text,
                  f.param, f.size, f.value, f.int, f.float, f.double }

local ef = {
  malformed = ProtoExpert.new("tarvik.malformed", "Malformed Tarvik frame",
                              expert.group.MALFORMED, expert.severity.ERROR),
  seq_gap = ProtoExpert.new("tarvik.seq_gap", "Sequence gap",
                            expert.group.SEQUENCE, expert.severity.WARN),
  prn_problem = ProtoExpert.new("tarvik.prn_problem", "Parameter definition problem",
                                expert.group.UNDECODED, expert.severity.WARN),
  client_data = ProtoExpert.new("tarvik.client_data", "Data sent to the plug-in",
                                expert.group.PROTOCOL, expert.severity.NOTE),
}
tarvik.experts = { ef.malformed, ef.seq_gap, ef.prn_problem, ef.client_data }

tarvik.prefs.prn = Pref.string("Parameter definition file", "",
  "Path of the plug-in's parameter definition file (BrevXPlane.prn). With it, entries are " ..
  "named after their parameters and their values shown as int, float or double.")

------------------------------------------------------------------------------
-- The parameter definition file: "NUMBER NAME RATE TYPE [TAIL]" per line,
-- TAIL being "DataSize = N" or "SystemParamType = ...". A name may be empty
-- or hold blanks: the number is the first field, the rate and the type the
-- last two before the tail.

local parameters = {}     -- [number] = { name =, type =, size = }
local prn_error = nil     -- why the file named by the preference is not used
local prn_loaded_from = nil

local function last_find(text, pattern)
  local at, from = nil, 1
  while true do
    local s = string.find(text, pattern, from, true)
    if s == nil then return at end
    at, from = s, s + 1
  end
end

local function parse_prn_line(line)
  local head = line
  local entry = {}
  local at = last_find(line, " DataSize = ")
  if at then
    local size = string.match(string.sub(line, at + 12), "^%d+$")
    if size == nil then return nil, "DataSize is not a byte count" end
    entry.size = tonumber(size)
    head = string.sub(line, 1, at - 1)
  else
    at = last_find(line, " SystemParamType = ")
    if at then head = string.sub(line, 1, at - 1) end
  end
  local number, rest = string.match(head, "^(%d+) (.*)$")
  if number == nil then return nil, "expected NUMBER NAME RATE TYPE" end
  local name, rate, kind = string.match(rest, "^(.*) (%S+) (%-?%d+)$")
  if name == nil then
    -- An empty name leaves the rate right after the number's blank.
    rate, kind = string.match(rest, "^(%S+) (%-?%d+)$")
    name = ""
  end
  if rate == nil or string.match(rate, "^[%d%.%+%-]+$") == nil then
    return nil, "expected NUMBER NAME RATE TYPE"
  end
  entry.number = tonumber(number)
  entry.name = name
  entry.type = tonumber(kind)
  if entry.number < 1 or entry.number > 0xFFFFFFFF then return nil, "parameter number out of range" end
  if entry.type == TYPE_BLOB and entry.size == nil then return nil, "blob without DataSize" end
  return entry
end

local function load_prn(path)
  parameters, prn_error, prn_loaded_from = {}, nil, path
  if path == nil or path == "" then return end
  local file, open_error = io.open(path, "rb")
  if file == nil then
    prn_error = "cannot open the parameter definition file: " .. tostring(open_error)
    return
  end
  local text = file:read("*a") or ""
  file:close()
  local table_ = {}
  local line_number = 0
  for line in string.gmatch(text .. "\n", "([^\n]*)\n") do
    line_number = line_number + 1
    line = string.gsub(line, "\r$", "")
    if string.match(line, "^[ \t]*$") == nil then
      local entry, why = parse_prn_line(line)
      if entry == nil then
        prn_error = path .. ", line " .. line_number .. ": " .. why
        return
      end
      if table_[entry.number] then
        prn_error = path .. ", line " .. line_number .. ": parameter " .. entry.number .. " defined twice"
        return
      end
      table_[entry.number] = entry
    end
  end
  parameters = table_
end

-- The value size a parameter's type asks for, or nil when it has none.
local function expected_size(definition)
  local t = definition.type
  if t == TYPE_INT or t == TYPE_DISCRETE or t == TYPE_FLOAT then return 4 end
  if t == TYPE_DOUBLE then return 8 end
  if t == TYPE_BLOB then return definition.size end
  return nil
end

------------------------------------------------------------------------------
-- Per-connection state. Dissection is sequential on the first pass; what it
-- decides there (is this the hello, which sequence number was expected) is
-- kept per packet and position, so later passes and clicks in the GUI show
-- the same.

local streams = {}   -- [connection key] = { seen = bool, after_hello = bool, seq = n|nil, length = n|nil }
local decisions = {} -- [packet number] = { [where] = decision }

local tcp_stream_field = Field.new("tcp.stream")

local function connection_key(pinfo)
  local fi = tcp_stream_field()
  if fi ~= nil then return "tcp" .. tostring(fi.value) end
  return tostring(pinfo.src) .. ":" .. pinfo.src_port .. ">" .. tostring(pinfo.dst) .. ":" .. pinfo.dst_port
end

-- One packet can hand several buffers to the dissector: a PDU reassembled
-- from earlier segments, then the rest of the segment. The buffer's own
-- offset in its source and its length tell them apart.
local function place(tvb, offset)
  return tvb:offset() .. "/" .. tvb:reported_len() .. "/" .. offset
end

local function remember(pinfo, tvb, offset, decision)
  local per_packet = decisions[pinfo.number]
  if per_packet == nil then
    per_packet = {}
    decisions[pinfo.number] = per_packet
  end
  per_packet[place(tvb, offset)] = decision
end

local function recall(pinfo, tvb, offset)
  local per_packet = decisions[pinfo.number]
  return per_packet and per_packet[place(tvb, offset)]
end

------------------------------------------------------------------------------

-- "DDD:HH:MM:SS.mmm", as the plug-in's debug window shows a time stamp: the
-- day count starts at 001 on January 1.
local function day_time_text(ns)
  local day = Int64.new(DAY_NS)
  local t = ns + day
  local r = t % day
  local function part(unit, modulo)
    return (r / Int64.new(unit) % Int64.new(modulo)):tonumber()
  end
  return string.format("%03d:%02d:%02d:%02d.%03d", (t / day):tonumber(), part(3600000000000, 24),
                       part(60000000000, 60), part(1000000000, 60), part(1000000, 1000))
end

local function short_value_text(range, definition)
  if definition == nil then return nil end
  local n = range:len()
  if (definition.type == TYPE_INT or definition.type == TYPE_DISCRETE) and n == 4 then
    return tostring(range:le_int())
  elseif definition.type == TYPE_FLOAT and n == 4 then
    return string.format("%.9g", range:le_float())
  elseif definition.type == TYPE_DOUBLE and n == 8 then
    return string.format("%.17g", range:le_float())
  end
  return nil
end

-- "(name, type)" after a parameter number that the definition file knows.
local function describe(item, definition)
  if definition == nil then return end
  item:append_text(" (" .. (definition.name ~= "" and definition.name or "no name") .. ", " ..
                   (TYPE_NAMES[definition.type] or "none") .. ")")
end

-- Adds one entry (parameter number, size, value) at `offset`; the caller
-- has checked that its bytes are there. Returns the entry's parameter
-- number.
local function add_entry(tvb, tree, offset, frame_end)
  local number = tvb(offset, 4):le_uint()
  local size = tvb(offset + 4, 4):le_uint()
  local definition = parameters[number]
  local label = "Parameter " .. number
  if definition ~= nil then
    if definition.name ~= "" then label = label .. " " .. definition.name end
  elseif TIME_WORD_NAMES[number] ~= nil then
    label = label .. " " .. TIME_WORD_NAMES[number]
  end
  if size > frame_end - offset - ENTRY_HEAD_SIZE then
    -- The value is shown with the bytes that are there.
    local left = frame_end - offset - ENTRY_HEAD_SIZE
    local item = tree:add(tvb(offset, frame_end - offset), label .. ": cut off")
    local param_item = item:add_le(f.param, tvb(offset, 4))
    describe(param_item, definition)
    item:add_le(f.size, tvb(offset + 4, 4))
    if left > 0 then
      item:add(f.value, tvb(offset + ENTRY_HEAD_SIZE, left))
    else
      item:add(f.value, tvb(offset + 4, 0))
    end
    item:add_proto_expert_info(ef.malformed, string.format(
      "The value of %u bytes runs past the end of the frame (%d bytes left)", size,
      frame_end - offset - ENTRY_HEAD_SIZE))
    return number, frame_end
  end
  local value_range = size > 0 and tvb(offset + ENTRY_HEAD_SIZE, size) or nil
  local shown = value_range and short_value_text(value_range, definition)
  local item = tree:add(tvb(offset, ENTRY_HEAD_SIZE + size),
                        label .. ": " .. (shown or (size .. " bytes")))
  local param_item = item:add_le(f.param, tvb(offset, 4))
  describe(param_item, definition)
  item:add_le(f.size, tvb(offset + 4, 4))
  if value_range ~= nil then
    item:add(f.value, value_range)
  else
    item:add(f.value, tvb(offset + 4, 0))
  end
  if definition == nil then
    if prn_loaded_from ~= nil and prn_loaded_from ~= "" and prn_error == nil then
      item:add_proto_expert_info(ef.prn_problem, "Parameter " .. number .. " is not in the parameter definition file")
    end
  else
    local want = expected_size(definition)
    if want ~= nil and want ~= size then
      item:add_proto_expert_info(ef.prn_problem, string.format(
        "A %s parameter has %d value bytes, not %u", TYPE_NAMES[definition.type] or "none", want, size))
    elseif definition.type == TYPE_INT then
      item:add_le(f.int, value_range)
    elseif definition.type == TYPE_FLOAT then
      item:add_le(f.float, value_range)
    elseif definition.type == TYPE_DOUBLE then
      item:add_le(f.double, value_range)
    end
  end
  return number, offset + ENTRY_HEAD_SIZE + size
end

-- Dissects one whole frame of `size` bytes at `offset`. Returns a short text
-- for the Info column.
local function dissect_frame(tvb, pinfo, tree, offset, size, decision)
  local frame_end = offset + size
  local length = tvb(offset, 4):le_uint()
  local seq = tvb(offset + 4, 4):le_uint()
  local seq2 = tvb(offset + 8, 4):le_uint()
  local ft = tree:add(tarvik, tvb(offset, size), string.format("Tarvik frame %u, %d bytes", seq, size))
  ft:add_le(f.length, tvb(offset, 4))
  local seq_item = ft:add_le(f.seq, tvb(offset + 4, 4))
  local seq2_item = ft:add_le(f.seq2, tvb(offset + 8, 4))
  if seq2 ~= seq then
    seq2_item:add_proto_expert_info(ef.malformed, string.format("The two sequence words differ: %u and %u", seq, seq2))
  end
  if decision.expected ~= nil and decision.expected ~= seq then
    local missing = seq - decision.expected
    local text
    if missing > 0 then
      text = string.format("Sequence gap: expected %u, got %u (%u frames missing)", decision.expected, seq, missing)
    else
      text = string.format("Sequence gap: expected %u, got %u", decision.expected, seq)
    end
    seq_item:add_proto_expert_info(ef.seq_gap, text)
  end
  if decision.length_changed ~= nil then
    ft:add_proto_expert_info(ef.malformed, string.format(
      "The frame size changed from %d to %d bytes within the stream", decision.length_changed + 4, size))
  end

  local reserved = tvb(offset + 12, 20)
  local reserved_item = ft:add(reserved, "Reserved (20 bytes)")
  for i = 0, 19 do
    if reserved(i, 1):uint() ~= 0 then
      reserved_item:add_proto_expert_info(ef.malformed, "Reserved bytes are not zero")
      break
    end
  end

  -- The two time words are entries 1 and 2 of every frame.
  local time_ok = true
  for i, expected_number in ipairs({ 1, 2 }) do
    local at = offset + 32 + (i - 1) * 12
    local number, _ = add_entry(tvb, ft, at, at + 12)
    if number ~= expected_number or tvb(at + 4, 4):le_uint() ~= 4 then
      time_ok = false
      ft:add_proto_expert_info(ef.malformed, string.format(
        "Entry %d of the header must be parameter %d with 4 value bytes", i, expected_number))
    end
  end
  local time_text = "?"
  if time_ok then
    local high = tvb(offset + 40, 4):le_uint()
    local low = tvb(offset + 52, 4):le_uint()
    local ns = Int64.new(low, high)
    ft:add(f.time, tvb(offset + 32, 24), ns)
    time_text = day_time_text(ns)
    ft:add(f.time_text, tvb(offset + 32, 24), time_text)
    ft:append_text(", " .. time_text)
  end

  local at = offset + HEADER_SIZE
  local previous = 2
  local count = 0
  while at < frame_end do
    if frame_end - at < ENTRY_HEAD_SIZE then
      local item = ft:add(tvb(at, frame_end - at), "Trailing bytes")
      item:add_proto_expert_info(ef.malformed, string.format(
        "%d bytes at the end of the frame are too few for an entry", frame_end - at))
      break
    end
    local number, next_at = add_entry(tvb, ft, at, frame_end)
    if number <= previous then
      ft:add_proto_expert_info(ef.malformed, string.format(
        "Parameter %u follows parameter %u: numbers must increase", number, previous))
    end
    previous = number
    count = count + 1
    at = next_at
  end
  if prn_error ~= nil then ft:add_proto_expert_info(ef.prn_problem, prn_error) end
  ft:append_text(string.format(", %d entries", count))
  return string.format("Seq=%u Time=%s Entries=%d", seq, time_text, count)
end

local function stream_of(key)
  local st = streams[key]
  if st == nil then
    st = { seen = false, after_hello = false }
    streams[key] = st
  end
  return st
end

local function is_hello(tvb, offset)
  return tvb(offset, 1):uint() == HELLO_MARKER and tvb(offset + 1, 4):le_uint() == HELLO_VALUE
end

-- True when the bytes from `offset` to the end could begin the hello.
local function hello_prefix(tvb, offset, available)
  local expected = { 0x01, 0x65, 0x00, 0x00, 0x00 }
  for i = 0, available - 1 do
    if tvb(offset + i, 1):uint() ~= expected[i + 1] then return false end
  end
  return true
end

local function dissect(tvb, pinfo, tree)
  local total = tvb:len()
  pinfo.cols.protocol = tarvik.name

  if pinfo.src_port ~= pinfo.match_uint then
    local item = tree:add(tarvik, tvb(), "Tarvik: data sent to the plug-in")
    item:add_proto_expert_info(ef.client_data, string.format(
      "%d bytes sent to the plug-in, which never reads from the connection", total))
    pinfo.cols.info = "Data sent to the plug-in"
    return total
  end

  local st = stream_of(connection_key(pinfo))
  local infos = {}
  local offset = 0
  local wanting = false  -- more bytes asked for
  while offset < total do
    local available = total - offset
    local decision = recall(pinfo, tvb, offset)
    if decision == nil then
      -- First pass: decide from the connection's state.
      if not st.seen and hello_prefix(tvb, offset, math.min(available, HELLO_SIZE)) then
        if available < HELLO_SIZE then
          pinfo.desegment_offset = offset
          pinfo.desegment_len = HELLO_SIZE - available
          wanting = true
          break
        end
        decision = { hello = true }
      else
        if available < 4 then
          pinfo.desegment_offset = offset
          pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
          wanting = true
          break
        end
        local length = tvb(offset, 4):le_uint()
        if length < MIN_LENGTH or length > MAX_LENGTH then
          decision = { garbage = length }
        else
          if available < length + 4 then
            pinfo.desegment_offset = offset
            pinfo.desegment_len = length + 4 - available
            wanting = true
            break
          end
          decision = { frame = true }
          local seq = tvb(offset + 4, 4):le_uint()
          if st.seq ~= nil then
            decision.expected = (st.seq + 1) % 0x100000000
          elseif st.after_hello then
            decision.expected = 1
          end
          if st.length ~= nil and st.length ~= length then decision.length_changed = st.length end
          st.seq, st.length = seq, length
        end
      end
      st.seen = true
      st.after_hello = decision.hello == true
      remember(pinfo, tvb, offset, decision)
    end

    if decision.hello then
      local ht = tree:add(tarvik, tvb(offset, HELLO_SIZE), "Tarvik hello")
      ht:add(f.hello, tvb(offset, 1))
      ht:add_le(f.hello_value, tvb(offset + 1, 4))
      infos[#infos + 1] = "Hello"
      offset = offset + HELLO_SIZE
    elseif decision.garbage then
      -- No frame can start here; what follows in this segment cannot be
      -- followed either.
      local gt = tree:add(tarvik, tvb(offset, available), "Tarvik: bytes that are no frame")
      gt:add_le(f.length, tvb(offset, 4))
      gt:add_proto_expert_info(ef.malformed, string.format(
        "Length word %u is outside %u..%u: the stream cannot be followed here", decision.garbage,
        MIN_LENGTH, MAX_LENGTH))
      infos[#infos + 1] = "Malformed"
      offset = total
    else
      local size = tvb(offset, 4):le_uint() + 4
      infos[#infos + 1] = dissect_frame(tvb, pinfo, tree, offset, size, decision)
      offset = offset + size
    end
  end
  if #infos > 0 then
    -- A second buffer of the same packet adds to what the first one wrote.
    local text = table.concat(infos, "; ")
    local shown = tostring(pinfo.cols.info)
    if string.match(shown, "^Seq=") or string.match(shown, "^Hello") or string.match(shown, "^Malformed") then
      pinfo.cols.info:append("; " .. text)
    else
      pinfo.cols.info = text
    end
  end
  -- Asking for more bytes claims the whole segment: returning less would
  -- tell TCP that the bytes are not ours.
  if wanting then return total end
  return offset
end

function tarvik.dissector(tvb, pinfo, tree)
  local ok, result = pcall(dissect, tvb, pinfo, tree)
  if ok then return result end
  -- Bytes that this code did not expect (a capture cut short by the snap
  -- length, say) are marked, never shown as a script error.
  local item = tree:add(tarvik, tvb(), "Tarvik: undecodable data")
  item:add_proto_expert_info(ef.malformed, "Cannot decode: " .. tostring(result))
  pinfo.cols.info = "Malformed"
  return tvb:len()
end

function tarvik.init()
  streams, decisions = {}, {}
  load_prn(tarvik.prefs.prn)
end

function tarvik.prefs_changed()
  load_prn(tarvik.prefs.prn)
end

DissectorTable.get("tcp.port"):add(49000, tarvik)
