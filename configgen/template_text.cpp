#include "configgen/template_text.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "configgen/template_tables.h"

namespace configgen {
namespace {

constexpr int kBlockBraceIndent = 37;
constexpr int kBlockLineIndent = 40;
constexpr int32_t kBaseInitialRoom = 5000;
constexpr int32_t kGrowthSlack = 40;
constexpr int32_t kAdditionRoom = 500;

std::mutex& TemplateMutex() {
  static std::mutex m;
  return m;
}

tString& KeptBase() {
  static tString text;
  return text;
}

tString& KeptTemplate() {
  static tString text;
  return text;
}

// Appends `count` bytes of `piece`, first growing the text to the length
// needed plus some slack when it is too small, so that a long build does
// not reallocate at every line.
HResult AppendGrowing(tString& text, int32_t& length, const char* piece, int32_t count) {
  const int64_t need = static_cast<int64_t>(length) + count + 1;
  if (need > INT32_MAX - kGrowthSlack) return kE_OUTOFMEMORY;
  if (need > text.Capacity() || text.Buffer() == nullptr) {
    HResult hr = text.Reserve(static_cast<int32_t>(need) + kGrowthSlack);
    if (hr != kS_OK) return hr;
  }
  // The buffer has room: copy in place instead of measuring the text again.
  std::memcpy(text.Buffer() + length, piece, static_cast<size_t>(count));
  length += count;
  text.Buffer()[length] = '\0';
  return kS_OK;
}

HResult AppendText(tString& text, int32_t& length, const char* piece) {
  return AppendGrowing(text, length, piece, static_cast<int32_t>(std::strlen(piece)));
}

HResult AppendBlanks(tString& text, int32_t& length, int count) {
  static const char kBlanks[] = "                                                  ";
  static_assert(sizeof kBlanks - 1 >= kBlockLineIndent);
  return AppendGrowing(text, length, kBlanks, count);
}

// One table block: the Table line, its braces and the three lines inside.
HResult AppendTableBlock(tString& text, int32_t& length, const TemplateTable& table) {
  struct Piece {
    int blanks;
    const char* a;
    const char* b;
  };
  const Piece pieces[] = {
      {2, "Table ", table.name},
      {kBlockBraceIndent, "{", nullptr},
      {kBlockLineIndent, "TableDefinition ", table.columns},
      {table.typeIndent, "TableType ", table.types},
      {kBlockLineIndent, "TableContents", nullptr},
      {kBlockBraceIndent, "}", nullptr},
  };
  for (const Piece& p : pieces) {
    HResult hr = AppendBlanks(text, length, p.blanks);
    if (hr == kS_OK) hr = AppendText(text, length, p.a);
    if (hr == kS_OK && p.b != nullptr) hr = AppendText(text, length, p.b);
    if (hr == kS_OK) hr = AppendText(text, length, "\n");
    if (hr != kS_OK) return hr;
  }
  return kS_OK;
}

HResult BuildBase(tString& text) {
  HResult hr = text.Reserve(kBaseInitialRoom);
  if (hr != kS_OK) return hr;
  text.Clear();
  int32_t length = 0;
  hr = AppendText(text, length, "Root VersionFourPointZero\n{\n");
  for (const TemplateTable& table : BaseTemplateTables()) {
    if (hr != kS_OK) break;
    hr = AppendTableBlock(text, length, table);
  }
  if (hr == kS_OK) hr = AppendText(text, length, "}\n");
  return hr;
}

const tString& BaseTextLocked() {
  tString& base = KeptBase();
  if (!base.Empty()) return base;
  if (BuildBase(base) != kS_OK) base.Release();  // built again on the next request
  return base;
}

HResult BuildTemplate(tString& text) {
  tString& base = KeptBase();
  const tString& built = BaseTextLocked();
  if (built.Empty()) return kE_OUTOFMEMORY;
  HResult hr = text.Reserve(built.Capacity() + kAdditionRoom);
  if (hr == kS_OK) hr = text.Assign(built);
  base.Release();
  if (hr != kS_OK) return hr;

  // The base text always holds the version word; a miss leaves the text as it is.
  (void)ReplaceFirst(text, "VersionFourPointZero", "VersionFivePointZero");

  const char* close = std::strrchr(text.c_str(), '}');
  if (close == nullptr) return kS_OK;
  int32_t length = static_cast<int32_t>(close - text.c_str());
  text.Truncate(length);
  hr = AppendTableBlock(text, length, ActiveXControlsTable());
  if (hr == kS_OK) hr = AppendText(text, length, "}\n");
  return hr;
}

}  // namespace

const tString& BaseTemplateText() {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  return BaseTextLocked();
}

const tString& TemplateText() {
  std::lock_guard<std::mutex> lock(TemplateMutex());
  tString& text = KeptTemplate();
  if (!text.Empty()) return text;
  if (BuildTemplate(text) != kS_OK) text.Release();
  return text;
}

HResult ReplaceFirst(tString& text, const char* oldWord, const char* newWord) {
  if (oldWord == nullptr || newWord == nullptr) return kE_POINTER;
  if (*oldWord == '\0') return kE_INVALIDARG;
  const char* at = std::strstr(text.c_str(), oldWord);
  if (at == nullptr) return kE_FAIL;
  // Build the result aside so that a failure leaves `text` untouched.
  const int32_t prefix = static_cast<int32_t>(at - text.c_str());
  const int64_t room = static_cast<int64_t>(text.Length()) + std::strlen(newWord) + 1;
  if (room > INT32_MAX) return kE_OUTOFMEMORY;
  tString result;
  HResult hr = result.Reserve(static_cast<int32_t>(room));
  if (hr == kS_OK) hr = result.Append(text.c_str(), prefix);
  if (hr == kS_OK) hr = result.Append(newWord);
  if (hr == kS_OK) hr = result.Append(at + std::strlen(oldWord));
  if (hr != kS_OK) return hr;
  text = std::move(result);
  return kS_OK;
}

}  // namespace configgen
