#include "templatelib/store/config_source.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"
#include "platform/output_file.h"
#include "templatelib/core/debug_print.h"
#include "templatelib/store/attribute_glue.h"
#include "templatelib/store/file_env.h"
#include "templatelib/store/line_source.h"
#include "templatelib/store/path_parts.h"
#include "templatelib/store/text_sink.h"
#include "templatelib/store/text_words.h"

namespace {
constexpr size_t kReadBufferSize = 64 * 1024;
}  // namespace

std::string SaveSiblingPath(const std::string& target) { return target + ".tarvik-save"; }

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

store::FileEnv& tConfigSource<char>::Env() { return env_ != nullptr ? *env_ : *store::FileEnv::Default(); }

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
  if (path == nullptr || *path == '\0') return nullptr;
  if (path_.Assign(path) != kS_OK) return nullptr;
  parseFailed_ = false;
  Attribute* root = store::IsArchivePath(path) ? LoadArchive(path) : LoadPlain(path);
  FreeWorkTexts();
  if (root == nullptr) return nullptr;
  if (parseFailed_) {
    store::glue::Discard(root);
    treeReplaced_ = 1;
    return nullptr;
  }
  store::glue::TrimNameAndValue(root);
  root_ = root;
  return root_;
}

tAttribute<char>* tConfigSource<char>::LoadPlain(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return nullptr;
  // Larger reads than the default: fewer system calls on big files.
  std::unique_ptr<char[]> streamBuffer(new (std::nothrow) char[kReadBufferSize]);
  if (streamBuffer != nullptr) std::setvbuf(file, streamBuffer.get(), _IOFBF, kReadBufferSize);
  FileLineSource source(file);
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
  if (!ParseAttributeBlock(source, root, 0)) parseFailed_ = true;
  std::fclose(file);
  return root;
}

HResult tConfigSource<char>::SaveAttributesToFile(const char* path) {
  if (root_ == nullptr) return kE_FAIL;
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
  return hr;
}

HResult tConfigSource<char>::SavePlain(const std::string& target, const std::string& temporary) {
  store::FileEnv& env = Env();
  std::unique_ptr<store::WritableFile> temp = env.NewFile(temporary);
  if (temp == nullptr) return kE_FAIL;
  // The text goes to the temporary file and, in the same pass, to a new
  // file beside the target that replaces the target once it is complete.
  const std::string real = platform::ResolveLinks(target);
  const std::string sibling = SaveSiblingPath(real);
  std::unique_ptr<store::WritableFile> next = env.NewFile(sibling);
  if (next == nullptr) {
    temp->Close();
    return kE_FAIL;
  }
  store::TextSink sink(temp.get(), next.get());
  WriteAttributeText(sink, root_, 0);
  bool ok = sink.Flush();
  if (!temp->Close()) ok = false;
  if (ok) ok = next->CopyPermissionsFrom(real) && next->Sync();
  if (!next->Close()) ok = false;
  if (ok) ok = env.ReplaceFile(sibling, real);
  if (!ok) {
    env.RemoveFile(sibling);
    return kE_FAIL;
  }
  return kS_OK;
}

bool tConfigSource<char>::ReplaceTargetWithCopyOf(const std::string& from, const std::string& target) {
  store::FileEnv& env = Env();
  const std::string real = platform::ResolveLinks(target);
  const std::string sibling = SaveSiblingPath(real);
  if (!store::CopyIntoNewFile(env, from, sibling, /*sync=*/true, real)) return false;
  if (!env.ReplaceFile(sibling, real)) {
    env.RemoveFile(sibling);
    return false;
  }
  return true;
}
