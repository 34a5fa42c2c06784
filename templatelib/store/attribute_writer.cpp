// The writers of the configuration text: to a file through a TextSink, and
// to an archive member through the archive component's Zputs.
#include "platform/archive_component.h"
#include "templatelib/store/config_source.h"
#include "templatelib/store/text_sink.h"

namespace {

constexpr size_t kIndentUnit = 3;

bool HasChildren(const tAttribute<char>* a) { return a->ChildCount() > 0; }

// Calls visit(child) for each child of `a`, in order.
template <class F>
void ForEachChild(const tAttribute<char>* a, F&& visit) {
  if (a->children == nullptr) return;
  tAttribute<char>::ChildIterator it(a->children);
  while (const tAttribute<char>* child = it.Next()) visit(child);
}

// Writes one "name value" line indented by three blanks per level and ended with CR LF. An empty
// value still leaves the blank after the name. For example, depth 2 gives six blanks.
void PutLine(store::TextSink& stream, const tAttribute<char>* attribute, int32_t depth) {
  stream.PutBlanks(kIndentUnit * static_cast<size_t>(depth));
  stream.Put(attribute->name.c_str());
  stream.Put(" ", 1);
  stream.Put(attribute->value.c_str());
  stream.Put("\r\n", 2);
}

void PutBrace(store::TextSink& stream, const char* brace, int32_t depth) {
  stream.PutBlanks(kIndentUnit * static_cast<size_t>(depth));
  stream.Put(brace);
}

}  // namespace

// Writes the attribute's line. If it has children, it then writes a "{" at the same depth, each
// child one level deeper and a closing "}". A child with children of its own recurses, and any
// other child is one line.
void tConfigSource<char>::WriteAttributeText(store::TextSink& stream, const Attribute* attribute, int32_t depth) {
  if (attribute == nullptr) return;
  PutLine(stream, attribute, depth);
  bool opened = false;
  ForEachChild(attribute, [&](const Attribute* child) {
    // The opening brace waits for the first child, so an attribute without children gets no empty
    // block.
    if (!opened) {
      PutBrace(stream, "{\r\n", depth);
      opened = true;
    }
    if (HasChildren(child)) {
      WriteAttributeText(stream, child, depth + 1);
    } else {
      PutLine(stream, child, depth + 1);
    }
  });
  if (opened) PutBrace(stream, "}\r\n", depth);
}

namespace {

// One Zputs call; false when the component reports a failure.
bool Put(platform::ArchiveComponent& component, const char* text) {
  int32_t status = 0;
  const int32_t hr = component.Zputs(text, &status);
  // The write counts as done only when both the returned code and the reported status are zero.
  return hr == 0 && status == 0;
}

bool PutIndent(platform::ArchiveComponent& component, int32_t depth) {
  bool ok = true;
  // Put runs before the "&& ok" test, so one failed write never skips the later ones. The result
  // only tells whether any write failed.
  for (int32_t i = 0; i < depth; ++i) ok = Put(component, "   ") && ok;
  return ok;
}

}  // namespace

bool tConfigSource<char>::WriteAttributeArchive(platform::ArchiveComponent& component, const Attribute* attribute,
                                                int32_t depth) {
  // A null attribute writes nothing and counts as success.
  if (attribute == nullptr) return true;
  bool ok = PutIndent(component, depth);
  // Each line is formatted into the reused member format_ and sent in one Zputs call. The indent
  // goes out before it as one Zputs call per level.
  ok = (format_.Format("%s %s\r\n", attribute->name.c_str(), attribute->value.c_str()) == kS_OK) && ok;
  ok = Put(component, format_.c_str()) && ok;
  bool opened = false;
  ForEachChild(attribute, [&](const Attribute* child) {
    if (!opened) {
      ok = PutIndent(component, depth) && ok;
      ok = Put(component, "{\r\n") && ok;
      opened = true;
    }
    if (HasChildren(child)) {
      ok = WriteAttributeArchive(component, child, depth + 1) && ok;
    } else {
      ok = PutIndent(component, depth + 1) && ok;
      ok = (format_.Format("%s %s\r\n", child->name.c_str(), child->value.c_str()) == kS_OK) && ok;
      ok = Put(component, format_.c_str()) && ok;
    }
  });
  if (opened) {
    ok = PutIndent(component, depth) && ok;
    ok = Put(component, "}\r\n") && ok;
  }
  return ok;
}
