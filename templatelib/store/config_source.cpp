#include "templatelib/store/config_source.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"
#include "platform/output_file.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/path_parts.h"
#include "templatelib/store/text_sink.h"
#include "templatelib/store/text_words.h"

tConfigSource<char>::tConfigSource() { EnsureAttributePool(); }

tConfigSource<char>::~tConfigSource() {
  DiscardTree();
  FreeWorkTexts();
  path_.Release();
}

tConfigSource<char>& tConfigSource<char>::Default() {
  // Destroyed with the library (the simulator may unload the plug-in and
  // load it again); by then the table store is shut down, so a tree it
  // still held would be destroyed at once, not handed to a thread.
  static tConfigSource<char> source;
  return source;
}

platform::FileEnv& tConfigSource<char>::Env() { return env_ != nullptr ? *env_ : *platform::FileEnv::Default(); }

void tConfigSource<char>::DiscardTree() {
  if (root_ == nullptr) return;
  DiscardAttribute(root_);
  root_ = nullptr;
  treeReplaced_ = 1;
}

void tConfigSource<char>::FreeWorkTexts() {
  line_.Release();
  firstWord_.Release();
  secondWord_.Release();
  name_.Release();
  value_.Release();
  format_.Release();
}

bool tConfigSource<char>::IsRootLine(const char* line) {
  firstWord_.Clear();
  secondWord_.Clear();
  const char* p = store::SkipSpace(line);
  const char* end = store::SkipWord(p);
  if (p == end) return false;
  if (CopyStringSlice(firstWord_, p, end) != kS_OK) return false;
  p = store::SkipSpace(end);
  end = store::SkipWord(p);
  if (p == end) return false;
  if (CopyStringSlice(secondWord_, p, end) != kS_OK) return false;
  return store::EqualsNoCase(firstWord_.c_str(), "Root");
}

tAttribute<char>* tConfigSource<char>::NewRoot() {
  // Allocated directly, not from the pool: a root is destroyed with its
  // tree, never recycled.
  Attribute* root = new (std::nothrow) Attribute();
  if (root == nullptr) return nullptr;
  if (root->name.Assign(firstWord_) != kS_OK || root->value.Assign(secondWord_) != kS_OK) {
    delete root;
    return nullptr;
  }
  root->state = kStateUnchanged;
  return root;
}

tAttribute<char>* tConfigSource<char>::LoadAttributesFromFile(const char* path) {
  DiscardTree();
  loadRefusal_ = platform::ReadRefusal::kNone;
  stopped_ = false;
  stopLine_ = 0;
  stopReason_.clear();
  if (path == nullptr || *path == '\0') return nullptr;
  if (path_.Assign(path) != kS_OK) return nullptr;
  parseFailed_ = false;
  Attribute* root = store::IsArchivePath(path) ? LoadArchive(path) : LoadPlain(path);
  FreeWorkTexts();
  if (root == nullptr) return nullptr;
  if (parseFailed_) {
    DiscardAttribute(root);
    treeReplaced_ = 1;
    stopped_ = false;
    return nullptr;
  }
  Trim(root->name.Buffer());
  Trim(root->value.Buffer());
  root_ = root;
  return root_;
}

void tConfigSource<char>::StopReading(int32_t line, const char* reason) {
  if (stopped_) return;
  stopped_ = true;
  stopLine_ = line;
  stopReason_ = reason;
  DebugPrint("tConfigSource::LoadAttributesFromFile, reading stopped at line %d: %s; the rest of the file was not "
             "loaded, and the tree read will not be saved\n",
             static_cast<int>(line), reason);
}

void tConfigSource<char>::CheckSource(const LineSource& source) {
  if (source.Failed()) StopReading(source.LineNumber() + 1, source.FailureReason());
}

namespace {

// Reads the whole of `file` (at most maxBytes) into a new block from malloc
// with one spare byte after the text. `failure` is set when the reading
// stopped before the end of the file; `text` is null only when no block
// could be had.
void ReadWholeFile(std::FILE* file, int64_t maxBytes, char*& text, size_t& size, const char*& failure) {
  text = nullptr;
  size = 0;
  failure = nullptr;
  // The size as the file tells it; the reading below does not rely on it.
  size_t room = 64 * 1024;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end >= 0 && static_cast<int64_t>(end) <= maxBytes) room = static_cast<size_t>(end) + 1;
  }
  std::rewind(file);
  text = static_cast<char*>(std::malloc(room + 1));
  if (text == nullptr) return;
  for (;;) {
    if (room - size == 0) {
      // The file is longer than it said: grow.
      const size_t grown = room * 2;
      char* bigger = static_cast<char*>(std::realloc(text, grown + 1));
      if (bigger == nullptr) {
        failure = "a line too long to hold in memory";
        break;
      }
      text = bigger;
      room = grown;
    }
    const size_t got = std::fread(text + size, 1, room - size, file);
    size += got;
    if (static_cast<int64_t>(size) > maxBytes) {
      failure = "the file grew beyond the size limit while it was read";
      break;
    }
    if (got == 0) {
      if (std::ferror(file)) failure = "a read error";
      break;
    }
  }
  text[size] = '\0';
}

}  // namespace

tAttribute<char>* tConfigSource<char>::LoadPlain(const char* path) {
  std::FILE* file = platform::OpenRegularFile(path, kMaxFileBytes, loadRefusal_);
  if (file == nullptr) {
    // A name that holds nothing fails silently; anything else there is
    // worth a line.
    if (loadRefusal_ != platform::ReadRefusal::kMissing) {
      DebugPrint("tConfigSource::LoadAttributesFromFile, %s not read: %s\n", path,
                 platform::DescribeReadRefusal(loadRefusal_));
    }
    return nullptr;
  }
  char* text = nullptr;
  size_t size = 0;
  const char* failure = nullptr;
  ReadWholeFile(file, kMaxFileBytes, text, size, failure);
  std::fclose(file);
  if (text == nullptr) return nullptr;
  return ParseText(text, size, failure, /*archive=*/false);
}

tAttribute<char>* tConfigSource<char>::ParseText(char* text, size_t size, const char* failure, bool archive) {
  std::unique_ptr<tTextArena> texts(new (std::nothrow) tTextArena());
  if (texts == nullptr) {
    std::free(text);
    return nullptr;
  }
  if (!texts->Adopt(text, size + 1)) return nullptr;
  LineSource source(text, size, failure);
  char* line = nullptr;
  char* end = nullptr;
  if (!source.Next(line, end)) {
    if (!archive) {
      DebugPrint("tConfigSource::LoadAttributesFromFile, failed in config file FGets.. Illegal config file?\n");
    }
    return nullptr;
  }
  const bool innerCarriageReturn = store::HasInnerCarriageReturn(line, static_cast<int32_t>(end - line));
  *end = '\0';  // the first line is copied from, not borrowed
  if (!IsRootLine(line)) return nullptr;
  // An archive's member replaces the root made from its first line.
  if (archive) treeReplaced_ = 1;
  Attribute* root = NewRoot();
  if (root == nullptr) return nullptr;
  root->texts = texts.release();
  if (innerCarriageReturn) {
    StopReading(1, store::kInnerCarriageReturn);
  } else if (!ParseAttributeBlock(source, root, 0)) {
    parseFailed_ = true;
  } else {
    CheckSource(source);
  }
  return root;
}

HResult tConfigSource<char>::SaveAttributesToFile(const char* path) {
  substitutions_.clear();
  if (root_ == nullptr) return kE_FAIL;
  if (stopped_) {
    DebugPrint("tConfigSource::SaveAttributesToFile, the tree was read from a file whose reading stopped at line %d "
               "(%s); it is not saved\n",
               static_cast<int>(stopLine_), stopReason_.c_str());
    return kE_FAIL;
  }
  if (path == nullptr) path = path_.Buffer();
  if (path == nullptr || *path == '\0') return kE_FAIL;
  const std::string target = path;

  const store::PathParts parts = store::SplitPath(target);
  tString temporary;
  if (temporary.Format("%s%s.tmp%d", platform::TempFolder().c_str(), parts.stem.c_str(), tempCounter_) != kS_OK) {
    return kE_FAIL;
  }
  tempCounter_ += 1;
  if (tempCounter_ == 2) tempCounter_ = 0;

  HResult hr;
  if (store::HasZipExtension(target)) {
    if (!store::HasZipExtension(temporary.c_str())) temporary.Append(".zip");
    lastTemporaryPath_ = temporary.c_str();
    hr = SaveArchive(target, lastTemporaryPath_);
  } else {
    lastTemporaryPath_ = temporary.c_str();
    hr = SavePlain(target, lastTemporaryPath_);
  }
  FreeWorkTexts();
  for (const platform::NameSubstitution& s : substitutions_) {
    DebugPrint("tConfigSource::SaveAttributesToFile, %s is held by someone else; %s was used in its place\n",
               s.wanted.c_str(), s.used.c_str());
  }
  return hr;
}

HResult tConfigSource<char>::SavePlain(const std::string& target, const std::string& temporary) {
  platform::FileEnv& env = Env();
  std::string used;
  std::unique_ptr<platform::WritableFile> temp = platform::NewFileAtFreeName(env, temporary, used, &substitutions_);
  if (temp == nullptr) return kE_FAIL;
  lastTemporaryPath_ = used;
  // The text goes to the temporary file and, in the same pass, to the new
  // file that replaces the target once it is complete.
  bool tempOpen = true;
  const bool ok = platform::WriteFileReplacing(
      env, target,
      [&](platform::WritableFile& next) {
        store::TextSink sink(temp.get(), &next);
        WriteAttributeText(sink, root_, 0);
        bool written = sink.Flush();
        tempOpen = false;
        if (!temp->Close()) written = false;
        return written;
      },
      &substitutions_);
  if (tempOpen) temp->Close();
  return ok ? kS_OK : kE_FAIL;
}

bool tConfigSource<char>::ReplaceTargetWithCopyOf(const std::string& from, const std::string& target) {
  // `from` is our own temporary archive: no limit beyond the system's.
  return platform::WriteFileReplacing(Env(), target, platform::CopyWriter(from, INT64_MAX), &substitutions_);
}
