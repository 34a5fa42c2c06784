#include "templatelib/store/config_source.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"
#include "platform/output_file.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/store/attribute_glue.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/path_parts.h"
#include "templatelib/store/text_sink.h"
#include "templatelib/store/text_words.h"

namespace {
constexpr size_t kReadBufferSize = 64 * 1024;
}  // namespace

tConfigSource<char>::tConfigSource() { store::glue::EnsurePool(); }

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
  store::glue::Discard(root_);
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
  Attribute* root = store::glue::NewUnpooled();
  if (root == nullptr) return nullptr;
  if (store::glue::Init(root, firstWord_.c_str(), firstWord_.Length(), secondWord_.c_str(), secondWord_.Length(),
                        nullptr) != kS_OK) {
    store::glue::DestroyUnattached(root);
    return nullptr;
  }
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
    store::glue::Discard(root);
    treeReplaced_ = 1;
    stopped_ = false;
    return nullptr;
  }
  store::glue::TrimNameAndValue(root);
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
  // Larger reads than the default: fewer system calls on big files.
  std::unique_ptr<char[]> streamBuffer(new (std::nothrow) char[kReadBufferSize]);
  if (streamBuffer != nullptr) std::setvbuf(file, streamBuffer.get(), _IOFBF, kReadBufferSize);
  FileLineSource source(file, kMaxFileBytes);
  if (!source.Next(line_)) {
    DebugPrint("tConfigSource::LoadAttributesFromFile, failed in config file FGets.. Illegal config file?\n");
    std::fclose(file);
    return nullptr;
  }
  if (!IsRootLine(line_.c_str())) {
    std::fclose(file);
    return nullptr;
  }
  Attribute* root = NewRoot();
  if (root == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  if (store::HasInnerCarriageReturn(line_.c_str(), source.LineLength())) {
    StopReading(1, store::kInnerCarriageReturn);
  } else if (!ParseAttributeBlock(source, root, 0)) {
    parseFailed_ = true;
  } else {
    CheckSource(source);
  }
  std::fclose(file);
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
