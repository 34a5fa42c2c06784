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
  Attribute* root = NewUnpooledAttribute();
  if (root == nullptr) return nullptr;
  if (root->name.Assign(firstWord_) != kS_OK || root->value.Assign(secondWord_) != kS_OK) {
    DestroyAttribute(root);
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
  // The size the file reports: the reading does not rely on it.
  size_t sizeHint = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end > 0 && static_cast<int64_t>(end) <= kMaxFileBytes) sizeHint = static_cast<size_t>(end);
  }
  std::rewind(file);
  Attribute* root = nullptr;
  {
    LineSource source(file, kMaxFileBytes, sizeHint);
    root = ParseLines(source, /*archive=*/false);
  }
  std::fclose(file);
  return root;
}

tAttribute<char>* tConfigSource<char>::ParseLines(LineSource& source, bool archive) {
  char* line = nullptr;
  char* end = nullptr;
  const char* damage = nullptr;
  if (!source.Next(line, end, damage)) {
    if (!archive) {
      DebugPrint("tConfigSource::LoadAttributesFromFile, failed in config file FGets.. Illegal config file?\n");
    }
    return nullptr;
  }
  *end = '\0';  // the first line is copied from, not borrowed
  if (!IsRootLine(line)) return nullptr;
  // An archive's member replaces the root made from its first line.
  if (archive) treeReplaced_ = 1;
  Attribute* root = NewRoot();
  if (root == nullptr) return nullptr;
  root->texts = new (std::nothrow) tTextArena();
  if (root->texts == nullptr) {
    DestroyAttribute(root);
    return nullptr;
  }
  // The tree's attributes are made in blocks, in file order.
  tAttributeBatch batch;
  batch_ = &batch;
  if (damage != nullptr) {
    StopReading(1, damage);
  } else if (!ParseAttributeBlock(source, root, 0)) {
    parseFailed_ = true;
  } else {
    CheckSource(source);
  }
  batch_ = nullptr;
  // The tree keeps the text its attributes borrow. Should that fail, the
  // load fails: the tree is then destroyed unread.
  size_t bytes = 0;
  while (char* block = source.TakeBlock(bytes)) {
    if (!root->texts->Adopt(block, bytes)) parseFailed_ = true;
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
